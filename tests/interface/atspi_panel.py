"""Reads the accessibility tree of the process whose id is given, as a screen reader does over
AT-SPI, prints one line "role|name" per object on show, then presses each button named by the
further arguments through its action, in order, and prints "pressed NAME" for each."""
import sys

import pyatspi

from atspi_app import find_application


def walk(node, found, depth=0):
    if node is None or depth > 60:
        return
    found.append(node)
    for child in node:
        walk(child, found, depth + 1)


def main():
    pid = int(sys.argv[1])
    targets = sys.argv[2:]
    app = find_application(pid)
    if app is None:
        print("no application")
        return 1
    nodes = []
    walk(app, nodes)
    nodes = [node for node in nodes if node.getState().contains(pyatspi.STATE_VISIBLE)]
    for node in nodes:
        print(f"{role_name(node)}|{node.name}")
    for target in targets:
        press(nodes, target)
    return 0


def role_name(node):
    # at-spi2-core 2.56 (Debian 13) calls a push button "button"; the lines keep one name.
    return "push button" if node.getRole() == pyatspi.ROLE_PUSH_BUTTON else node.getRoleName()


def press(nodes, target):
    for node in nodes:
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == target:
            action = node.queryAction()
            for i in range(action.nActions):
                if action.getName(i) == "Press":
                    action.doAction(i)
                    print(f"pressed {target}")
                    return

sys.exit(main())
