// A player through the JavaScript kit that answers every state at once: what
// the pipe and the kit's reading cost, and nothing else.
'use strict';
require(require('path').join(__dirname, '..', '..', 'kits', 'javascript', 'step_pipe.js')).run(() => [0, 0]);
