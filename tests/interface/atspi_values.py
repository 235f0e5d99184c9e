"""Changes a slider of the process whose id is given as a screen reader does over AT-SPI:
  atspi_values.py PID NAME (set VALUE | increase | decrease)
Prints the slider's range as the value interface reads it, "range MIN MAX STEP", before the
change, then "done"."""
import sys

import pyatspi

from atspi_app import find_application


def find_slider(node, name, depth=0):
    if node is None or depth > 60:
        return None
    if node.getRole() == pyatspi.ROLE_SLIDER and node.name == name:
        return node
    for child in node:
        found = find_slider(child, name, depth + 1)
        if found is not None:
            return found
    return None


def main():
    pid, name, change = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    app = find_application(pid)
    slider = find_slider(app, name) if app is not None else None
    if slider is None:
        print("no slider")
        return 1
    value = slider.queryValue()
    print(f"range {value.minimumValue:g} {value.maximumValue:g} {value.minimumIncrement:g}")
    if change == "set":
        value.currentValue = float(sys.argv[4])
    else:
        action = slider.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        wanted = {"increase": "SetValue+", "decrease": "SetValue-"}
        index = next((i for i, n in enumerate(names) if n.lower() == change
                      or n == wanted[change]), None)
        if index is None:
            print("no action " + change + " among " + ",".join(names))
            return 1
        action.doAction(index)
    print("done")
    return 0


sys.exit(main())
