#!/usr/bin/python3
"""Checks that no include or link goes up the library order.

The order and its rules are set out in docs/layers.md; this script holds
the same table. It reads every source file's quoted includes and every
CMakeLists.txt's target_link_libraries, and fails (exit 1) with one line
per breach. It also keeps the outside C libraries' headers where they
belong: in platform/, or in the sources that wrap that library.
Runs in well under a second; needs nothing but Python 3. With --root DIR
it checks the tree at DIR instead of this one (the script's own tests run
it over small fixture trees).
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Libraries, lowest first: (target, folders). A library may use itself and
# everything before it in this list, except the window branch, which the
# mail libraries may not reach (see USES).
LIBRARIES = [
    ("kx_platform", ["platform"]),
    ("kx_core", ["core"]),
    ("kx_files", ["files"]),
    ("kx_system", ["system"]),
    ("kx_mail", ["net", "message", "dkim", "html"]),
    ("kx_report", ["system/report"]),
    # Windows, drawing and the control base build on each other both ways.
    ("kx_window", ["window", "draw", "controls/base"]),
    ("kx_controls", ["controls"]),
    # The dialog kit, with the settings wizard and the diagnostics report:
    # both are built of its dialog windows and list choices.
    ("kx_dialogs", ["dialogs"]),
    ("kx_interface", ["dialogs/interface"]),
    ("ostrel_qmerge", ["qmerge"]),
    ("ostrel_qdf", ["qdf"]),
    ("ostrel_folvane", ["folvane"]),
    ("ostrel_client", ["client"]),
    ("ostrel_massmail", ["massmail"]),
    # The client's mass mailing, over the engine; then the program itself,
    # which installs everything.
    ("ostrel_mass_mail", ["client/mass_mail"]),
    ("ostrel", ["client/main.cpp"]),
]
ORDER = [name for name, _ in LIBRARIES]
RANK = {name: i for i, name in enumerate(ORDER)}

# Libraries of one level that do not build on each other.
SIBLINGS = {"ostrel_qmerge", "ostrel_qdf", "ostrel_folvane"}


def may_use(user, used):
    if user == used:
        return True
    if used in SIBLINGS and user in SIBLINGS:
        return False
    return RANK[used] < RANK[user]


def library_of(path):
    """The library a source path (relative to the root) belongs to, or None."""
    best = None
    best_len = -1
    for name, folders in LIBRARIES:
        for folder in folders:
            if (path == folder or path.startswith(folder + "/")) and len(folder) > best_len:
                best, best_len = name, len(folder)
    return best


# Outside C libraries and the system's own interfaces: header pattern ->
# folders whose .cpp files may include it (platform/ always may). Never in a
# header outside platform/.
OUTSIDE_HEADERS = [
    (re.compile(r"^(zlib\.h|zconf\.h)$"), ["files/archive"]),
    (re.compile(r"^minizip/"), ["files/archive"]),
    (re.compile(r"^(openssl/)"), ["net", "message", "dkim", "files/crypto"]),
    (re.compile(r"^(X11/|xcb/)"), []),
    (re.compile(r"^(cairo|pixman|pango|ft2build\.h|freetype/|fontconfig/|harfbuzz/|hb\.h|hb-|fribidi)"), []),
    (re.compile(r"^(systemd/)"), []),
    (re.compile(r"^(FreeImage\.h|FreeImagePlus\.h)$"), ["draw/image"]),
    (re.compile(r"^(pcre2\.h)$"), ["system/regex"]),
    (re.compile(r"^(sql\.h|sqlext\.h|sqltypes\.h)$"), []),
    (re.compile(r"^(alsa/|espeak-ng/|hunspell/|idn2\.h|resolv\.h|arpa/nameser\.h)"), []),
    (re.compile(r"^(litehtml|gumbo\.h)"), ["draw/browser"]),
    (re.compile(r"^(unicode/)"), []),
    # The system's own interfaces: only the platform layer calls Linux.
    (re.compile(r"^(unistd\.h|fcntl\.h|dirent\.h|pthread\.h|dlfcn\.h|spawn\.h|pwd\.h|time\.h|signal\.h|"
                r"poll\.h|netdb\.h|iconv\.h|locale\.h|wctype\.h|strings\.h|sys/|netinet/|arpa/)"), []),
]

# The outside libraries alone, without the system's own interfaces.
OUTSIDE_LIBRARIES = OUTSIDE_HEADERS[:-1]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SOURCE_EXT = (".h", ".cpp")
SKIP_DIRS = {".git", "build", "node_modules"}


def walk_sources():
    for top in sorted(os.listdir(ROOT)):
        full = os.path.join(ROOT, top)
        if not os.path.isdir(full) or top in SKIP_DIRS or top.startswith("build") or top.startswith("."):
            continue
        for dirpath, dirnames, filenames in os.walk(full):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS)
            for f in sorted(filenames):
                if f.endswith(SOURCE_EXT):
                    yield os.path.relpath(os.path.join(dirpath, f), ROOT)


def check_includes(errors):
    for path in walk_sources():
        top = path.split("/")[0]
        if top in ("tests", "bench", "fuzz"):
            # tests/<library folder>/... is held to that library's place;
            # its support headers come from tests/ of the same or a lower one.
            rest = path.split("/", 1)[1] if top == "tests" else ""
            user = library_of(rest) if rest else None
        else:
            user = library_of(path)
            if user is None:
                continue
        text = open(os.path.join(ROOT, path), encoding="utf-8", errors="replace").read()
        for m in INCLUDE.finditer(text):
            kind, target = m.group(1), m.group(2)
            line = text.count("\n", 0, m.start()) + 1
            if kind == '"':
                inner = target.split("/", 1)[1] if target.startswith("tests/") else target
                used = library_of(inner)
                if used is None or user is None:
                    continue
                if not may_use(user, used):
                    errors.append(f"{path}:{line}: {user} includes {target} of {used}, which is not below it")
            else:
                if top in ("tests", "bench", "fuzz"):
                    continue
                if path.startswith("platform/"):
                    # The platform layer calls anything, but the headers the
                    # framework includes carry no outside library's types:
                    # only a layer's *_internal.h may.
                    if path.endswith(".h") and not path.endswith("_internal.h") and \
                            any(p.search(target) for p, _ in OUTSIDE_LIBRARIES):
                        errors.append(f"{path}:{line}: platform header includes <{target}>; keep it in a .cpp or an _internal.h")
                    continue
                for pattern, wrappers in OUTSIDE_HEADERS:
                    if not pattern.search(target):
                        continue
                    if path.endswith(".h"):
                        errors.append(f"{path}:{line}: header includes <{target}>; outside libraries stay in platform/ or the .cpp that wraps them")
                    elif not any(path.startswith(w + "/") for w in wrappers):
                        errors.append(f"{path}:{line}: <{target}> outside platform/ and the sources that wrap it")


LINK = re.compile(r"target_link_libraries\(\s*([\w$\{\}]+)([^)]*)\)", re.S)


def check_links(errors):
    for dirpath, dirnames, filenames in os.walk(ROOT):
        rel_dir = os.path.relpath(dirpath, ROOT)
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS and not d.startswith("build") and not d.startswith("."))
        if "CMakeLists.txt" not in filenames:
            continue
        path = os.path.join(rel_dir, "CMakeLists.txt") if rel_dir != "." else "CMakeLists.txt"
        text = open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8").read()
        for m in LINK.finditer(text):
            target, args = m.group(1), m.group(2)
            if target not in RANK:
                continue
            line = text.count("\n", 0, m.start()) + 1
            for word in args.split():
                if word in RANK and not may_use(target, word):
                    errors.append(f"{path}:{line}: {target} links {word}, which is not below it")


def main():
    global ROOT
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--root":
        ROOT = os.path.abspath(args[1])
    elif args:
        print("usage: check_layers.py [--root DIR]", file=sys.stderr)
        return 2
    errors = []
    check_includes(errors)
    check_links(errors)
    for e in errors:
        print(e)
    if errors:
        print(f"check_layers: {len(errors)} breach(es) of the library order (docs/layers.md)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
