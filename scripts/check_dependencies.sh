#!/bin/sh
# Keeps the folders of src/ depending one way. Each folder declares the folders it uses in
# its CMakeLists.txt, as the wisp_<folder> libraries it links; this fails when a file
# includes a header of a folder its own folder does not declare, or when the declarations
# form a cycle. Usage: scripts/check_dependencies.sh [source root], from the project root.
set -eu
root=${1:-src}

python3 - "$root" <<'PYTHON'
import os
import re
import sys

root = sys.argv[1]
folders = sorted(name for name in os.listdir(root)
                 if os.path.isfile(os.path.join(root, name, "CMakeLists.txt")))
known = set(folders)

declared = {}
for folder in folders:
    with open(os.path.join(root, folder, "CMakeLists.txt"), encoding="utf-8") as cmake:
        text = re.sub(r"#.*", "", cmake.read())
    # wisp_library(<folder> ...) names the folder itself; every other wisp_<name> that is a
    # folder of src/ is a dependency.
    names = set(re.findall(r"\bwisp_([a-z0-9_]+)\b", text))
    declared[folder] = {name for name in names if name in known and name != folder}

include = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/[^"]+"', re.M)
faults = []
for folder in folders:
    directory = os.path.join(root, folder)
    for name in sorted(os.listdir(directory)):
        if not name.endswith((".h", ".cpp")):
            continue
        with open(os.path.join(directory, name), encoding="utf-8") as source:
            text = source.read()
        for used in sorted(set(include.findall(text))):
            if used == folder or used not in known or used in declared[folder]:
                continue
            faults.append(f"{root}/{folder}/{name} includes {used}/, "
                          f"which {root}/{folder}/CMakeLists.txt does not declare")

# A cycle in the declared graph: depth-first search, reporting the path that closes it.
state = {}
def visit(folder, path):
    state[folder] = "open"
    for used in sorted(declared[folder]):
        if state.get(used) == "open":
            cycle = path[path.index(used):] + [used]
            faults.append("dependency cycle: " + " -> ".join(cycle))
        elif used not in state:
            visit(used, path + [used])
    state[folder] = "done"
for folder in folders:
    if folder not in state:
        visit(folder, [folder])

if faults:
    print("\n".join(faults), file=sys.stderr)
    sys.exit(1)
print(f"dependencies: {len(folders)} folders of {root}/ include only what they declare, "
      "with no cycle")
PYTHON
