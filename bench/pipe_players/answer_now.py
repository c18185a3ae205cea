# A player through the Python kit that answers every state at once: what the
# pipe and the kit's reading cost, and nothing else.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "kits", "python"))
import step_pipe  # noqa: E402

step_pipe.run(lambda view: (0, 0))
