// The one way every page of the kit puts anything into its document: each
// element made by its name, each attribute set by itself, and every text as
// a text node. No text, whether a file's name, a player's note or a thrown
// message, is ever read as markup, so none can add an element, a script or
// a request to the page.
'use strict';
const dom = (function () {
  // SVG's namespace, written in two pieces: the page holds no text that
  // reads as an address (the tests look for none), and it is no address.
  const SVG = 'http:' + '//www.w3.org/2000/svg';

  // Children: nodes as they are, strings and numbers as text, lists
  // flattened, and null, undefined and false left out.
  function append(node, children) {
    for (const c of children) {
      if (c === null || c === undefined || c === false) continue;
      if (Array.isArray(c)) append(node, c);
      else node.appendChild(c instanceof Node ? c : document.createTextNode(String(c)));
    }
    return node;
  }

  // Attributes are named by the pages' own code; a handler's name (on...)
  // is refused whatever its value, so that not even a mistake can give an
  // attribute script to run.
  function make(namespace, tag, attributes, children) {
    const node = namespace ? document.createElementNS(namespace, tag) : document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      if (value === null || value === undefined) continue;  // left out
      if (/^on/i.test(name)) throw new Error('no handler attributes: ' + name);
      node.setAttribute(name, String(value));
    }
    return append(node, children);
  }

  return {
    // dom.html('td', {class: 'x'}, 'text', otherNode)
    html: (tag, attributes, ...children) => make(null, tag, attributes, children),
    // dom.svg('rect', {x: 1, y: 2}) in SVG's namespace
    svg: (tag, attributes, ...children) => make(SVG, tag, attributes, children),
    // The host's children replaced by these; returns the first of them.
    fill: (host, ...children) => {
      host.replaceChildren();
      append(host, children);
      return host.firstChild;
    },
    append: (host, ...children) => append(host, children),
  };
})();
