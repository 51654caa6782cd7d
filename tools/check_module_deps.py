#!/usr/bin/env python3
"""Checks the module graph against the CMake declarations.

Every folder with a CMakeLists.txt below src/, tools/, tests/, fuzz/ and bench/
declares one build unit (quorel_module, quorel_fixtures, quorel_test,
quorel_fuzz, quorel_bench, or a plain add_executable/add_library) and its
DEPS. Those declarations are the truth: a C++ file may include a header of
another unit only when that unit is among the declared dependencies of its own
unit, directly or through theirs. Further rules: the declared graph has no
cycle, and a module under src/ depends on modules under src/ only.

Folders follow the graph: a module nested in another module's folder depends
only on what that parent may depend on. An arrow that leaves the parent's
folder and comes back to the parent (render/scene3d -> formats -> render) is a
fault; the nested module then belongs in its own folder at its level. Its
parent, and modules nested in the same parent, stay allowed.

A module may narrow that with INCLUDES, its "may include" list: whole units
by name (quorel_common) or single headers by path below src/
(runtime/runtime.h). Its files may then include only headers of their own
unit and those listed, whatever the DEPS reach through the layers below; each
entry must itself lie within the DEPS. This keeps a layer that should call one
face of the layer below (the plug-in calling Runtime) from reaching past it.

Usage: check_module_deps.py [repository root]   (default: the parent of tools/)
Prints one line per fault, naming file and line, and exits 1 when there is any.
"""
import os
import re
import sys

ROOTS = ("src", "tools", "tests", "fuzz", "bench")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
QUOREL_CALL = re.compile(r"\b(quorel_(module|fixtures|test|fuzz|bench))\s*\(([^)]*)\)", re.S)
PLAIN_TARGET = re.compile(r"\badd_(executable|library)\s*\(\s*([A-Za-z0-9_]+)")
LINK_CALL = re.compile(r"\btarget_link_libraries\s*\(([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
TARGET_PREFIX = {
    "module": "quorel_",
    "fixtures": "quorel_fixtures_",
    "test": "test_",
    "fuzz": "fuzz_",
    "bench": "bench_",
}
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE"}


class Unit:
    def __init__(self, name, folder, kind):
        self.name = name  # the CMake target (for fuzz: the folder's family)
        self.folder = folder  # relative to the repository root
        self.kind = kind
        self.deps = []  # (name, CMakeLists line)
        self.includes = None  # the "may include" list (name or header, line), or None


def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.split("\n"))


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


KEYWORDS = ("DEPS", "PKGS", "INCLUDES")


def words_after(args, keyword):
    """The words after `keyword` up to the next keyword; None when it is absent."""
    out, taking, seen = [], False, False
    for w in args.split():
        if w in KEYWORDS:
            taking = w == keyword
            seen = seen or taking
        elif taking:
            out.append(w)
    return out if seen else None


def deps_of(args):
    """The names after DEPS up to the next keyword."""
    return words_after(args, "DEPS") or []


def read_units(root):
    units = {}
    for top in ROOTS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            if "CMakeLists.txt" not in files:
                continue
            rel = os.path.relpath(folder, root)
            path = os.path.join(folder, "CMakeLists.txt")
            with open(path, encoding="utf-8") as fh:
                text = strip_comments(fh.read())
            local = []
            for m in QUOREL_CALL.finditer(text):
                kind = m.group(2)
                args = m.group(3).split()
                if not args:
                    continue
                unit = Unit(TARGET_PREFIX[kind] + args[0], rel, kind)
                line = line_of(text, m.start())
                unit.deps = [(d, line) for d in deps_of(m.group(3)) if "$" not in d]
                includes = words_after(m.group(3), "INCLUDES")
                if includes is not None:
                    unit.includes = [(w, line) for w in includes]
                local.append(unit)
            for m in PLAIN_TARGET.finditer(text):
                local.append(Unit(m.group(2), rel, "target"))
            for m in LINK_CALL.finditer(text):
                words = m.group(1).split()
                if not words:
                    continue
                owner = next((u for u in local if u.name == words[0]), None)
                if owner is None and words[0].startswith("fuzz_"):
                    owner = next((u for u in local if u.kind == "fuzz"), None)
                if owner is None:
                    continue
                line = line_of(text, m.start())
                owner.deps += [(w, line) for w in words[1:]
                               if w not in LINK_KEYWORDS and "$" not in w]
            if local:
                # One folder, one unit: what a folder's files may include is decided by
                # the first target it declares and the links added to it.
                units[rel] = local[0]
    return units



def closure(unit, by_name):
    seen, todo = set(), [unit.name]
    while todo:
        n = todo.pop()
        for d, _ in by_name[n].deps if n in by_name else ():
            if d in by_name and d not in seen:
                seen.add(d)
                todo.append(d)
    return seen


def find_cycles(by_name):
    index, low, stack, on, out, counter = {}, {}, [], set(), [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w, _ in by_name[v].deps:
            if w not in by_name:
                continue
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            self_loop = any(d == v for d, _ in by_name[v].deps)
            if len(comp) > 1 or self_loop:
                out.append(sorted(comp))

    for v in sorted(by_name):
        if v not in index:
            visit(v)
    return [cycle_path(comp, by_name) for comp in out]


def cycle_path(comp, by_name):
    """One cycle through the component, from its first name, along declared edges."""
    members, start = set(comp), comp[0]
    stack, seen = [(start, [start])], set()
    while stack:
        v, path = stack.pop()
        for w, _ in sorted(by_name[v].deps, reverse=True):
            if w == start:
                return path
            if w in members and w not in seen:
                seen.add(w)
                stack.append((w, path + [w]))
    return comp


def inside(folder, parent):
    return folder.startswith(parent + os.sep)


def nesting_faults(units, by_name):
    """Modules nested in a module's folder that depend on something above that module."""
    faults = []
    modules = [u for u in units.values() if u.kind == "module"]
    for u in sorted(modules, key=lambda x: x.folder):
        cml = os.path.join(u.folder, "CMakeLists.txt")
        parents = [p for p in modules if inside(u.folder, p.folder)]
        for p in sorted(parents, key=lambda x: x.folder):
            for d, line in u.deps:
                other = by_name.get(d)
                if other is None or other is p or inside(other.folder, p.folder):
                    continue
                if p.name in closure(other, by_name):
                    faults.append(f"{cml}:{line}: {u.name} lies in the folder of {p.name} but "
                                  f"depends on {d}, which depends on {p.name}; it needs a "
                                  "folder of its own at its level")
    return faults


def owner_of(path, units):
    """The unit whose folder holds `path` most closely."""
    folder = os.path.dirname(path)
    while folder:
        if folder in units:
            return units[folder]
        folder = os.path.dirname(folder)
    return None


def include_dirs(unit, src_dir):
    dirs = [src_dir]
    if unit.kind == "test":
        dirs.append("tests")
    dirs += ["tools", "src"]
    return dirs


def may_include(unit, other, target):
    """Whether the unit's include list (when it has one) lets it include `target`."""
    if unit.includes is None:
        return True
    header = os.path.relpath(target, "src") if target.startswith("src" + os.sep) else None
    return any(entry == other.name or entry == header for entry, _ in unit.includes)


def check(root):
    units = read_units(root)
    by_name = {u.name: u for u in units.values()}
    faults = []

    for u in units.values():
        cml = os.path.join(u.folder, "CMakeLists.txt")
        for d, line in u.deps:
            if d.startswith("quorel_") and d not in by_name:
                faults.append(f"{cml}:{line}: {u.name} depends on {d}, which no folder declares")
            if u.kind == "module" and d in by_name and by_name[d].kind != "module":
                faults.append(f"{cml}:{line}: module {u.name} depends on {d}, which is not "
                              "a module under src/")
    for u in units.values():
        if u.includes is None:
            continue
        cml = os.path.join(u.folder, "CMakeLists.txt")
        reach = closure(u, by_name)
        for entry, line in u.includes:
            if entry in by_name:
                owner = by_name[entry]
            elif os.path.isfile(os.path.join(root, "src", entry)):
                owner = owner_of(os.path.join("src", entry), units)
            else:
                faults.append(f"{cml}:{line}: {u.name} may include {entry}, which is neither "
                              "a unit nor a header below src/")
                continue
            if owner is not None and owner is not u and owner.name not in reach:
                faults.append(f"{cml}:{line}: {u.name} may include {entry}, which is not "
                              f"among its dependencies")

    faults += nesting_faults(units, by_name)

    for comp in find_cycles(by_name):
        where = os.path.join(by_name[comp[0]].folder, "CMakeLists.txt")
        faults.append(f"{where}: dependency cycle: {' -> '.join(comp + [comp[0]])}")

    for u in sorted(units.values(), key=lambda x: x.folder):
        allowed = closure(u, by_name)
        folder = os.path.join(root, u.folder)
        for f in sorted(os.listdir(folder)):
            if not f.endswith(SOURCE_SUFFIXES):
                continue
            rel_file = os.path.join(u.folder, f)
            with open(os.path.join(root, rel_file), encoding="utf-8", errors="replace") as fh:
                lines = fh.readlines()
            for n, text in enumerate(lines, 1):
                m = INCLUDE.match(text)
                if not m:
                    continue
                target = None
                for d in include_dirs(u, u.folder):
                    candidate = os.path.normpath(os.path.join(d, m.group(1)))
                    if os.path.isfile(os.path.join(root, candidate)):
                        target = candidate
                        break
                if target is None:
                    continue  # not ours (or a build error the compiler reports)
                other = owner_of(target, units)
                if other is None or other is u:
                    continue
                if other.name not in allowed:
                    faults.append(f"{rel_file}:{n}: includes \"{m.group(1)}\" of {other.name}, "
                                  f"which is not among the dependencies of {u.name}")
                elif not may_include(u, other, target):
                    faults.append(f"{rel_file}:{n}: includes \"{m.group(1)}\" of {other.name}, "
                                  f"which is not on the include list of {u.name}")
    return units, faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    units, faults = check(root)
    for f in faults:
        print(f)
    if faults:
        print(f"module check: {len(faults)} fault(s) in {len(units)} build units", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
