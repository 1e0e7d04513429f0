#!/usr/bin/python3
"""A screen-reader client for the end-to-end tests, over AT-SPI.

Reads one JSON request per line on standard input and answers one JSON line on standard
output. Requests name the application (its AT-SPI name) and, where they act on an element,
the element's accessible name and role name; only elements that are showing count.

  {"op": "tree", "app": "Sashwright"}
      -> {"ok": true, "tree": [<window>...]}, each node {"role", "name", "description",
         "states", "extents": [x, y, w, h], "actions", "value"?, "children"}
  {"op": "action", "app": ..., "name": ..., "role": ..., "action": "Press"}
      -> {"ok": true} once done; {"ok": false, "error": ...} when not found
  {"op": "value", "app": ..., "name": ..., "role": ..., "value": 12}
"""

import json
import sys

import pyatspi

MAX_DEPTH = 40


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == name:
            if hasattr(app, "clear_cache"):
                # Every answer is read fresh from the program, never from an earlier walk.
                app.clear_cache()
            return app
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def describe(node, depth=0):
    states = node.getState()
    entry = {
        "role": node.getRoleName(),
        "name": node.name,
        "description": node.description,
        "states": sorted(pyatspi.stateToString(state) for state in states.getStates()),
        "actions": actions(node),
        "children": [],
    }
    try:
        entry["extents"] = list(node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
    except NotImplementedError:
        entry["extents"] = None
    try:
        value = node.queryValue()
        entry["value"] = value.currentValue
        entry["minimum"] = value.minimumValue
        entry["maximum"] = value.maximumValue
    except NotImplementedError:
        pass
    if depth < MAX_DEPTH:
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None and showing(child):
                entry["children"].append(describe(child, depth + 1))
    return entry


def find(node, name, role, depth=0):
    if node.name == name and (not role or node.getRoleName() == role) and showing(node):
        return node
    if depth >= MAX_DEPTH:
        return None
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            found = find(child, name, role, depth + 1)
            if found is not None:
                return found
    return None


def answer(request):
    app = application(request["app"])
    if app is None:
        return {"ok": False, "error": "no application named %r" % request["app"]}
    op = request["op"]
    if op == "tree":
        windows = []
        for index in range(app.childCount):
            window = app.getChildAtIndex(index)
            if window is not None and showing(window):
                windows.append(describe(window))
        return {"ok": True, "tree": windows}
    node = find(app, request["name"], request.get("role"))
    if node is None:
        return {"ok": False, "error": "nothing showing named %r" % request["name"]}
    if op == "action":
        action = node.queryAction()
        for index in range(action.nActions):
            if action.getName(index) == request["action"]:
                return {"ok": bool(action.doAction(index))}
        return {"ok": False, "error": "no action %r among %r" % (request["action"], actions(node))}
    if op == "value":
        node.queryValue().currentValue = float(request["value"])
        return {"ok": True}
    return {"ok": False, "error": "unknown request %r" % op}


def main():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            reply = answer(json.loads(line))
        except Exception as error:  # the test reads the reason instead of a dead pipe
            reply = {"ok": False, "error": "%s: %s" % (type(error).__name__, error)}
        sys.stdout.write(json.dumps(reply) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
