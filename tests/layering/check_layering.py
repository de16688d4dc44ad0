#!/usr/bin/python3
"""Fails when a source folder includes a folder it must not depend on.

Usage: check_layering.py SOURCE_ROOT QTWIDGETS_INCLUDE_DIR

The engine (core/, image/, upload/) and the widget-free part of account/ never include
widgets; core/ is the bottom layer; the updater is a program of its own that shares only
platform/. Folders that do not exist pass. Prints one line per offending include.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')

# folder checked -> (folders it must not include, whether widget headers are forbidden,
#                    paths below the folder that are exempt)
RULES = {
    'core': (('image', 'upload', 'ui', 'account', 'updater'), True, ('core/main.cpp',)),
    'image': (('ui', 'account'), True, ()),
    'upload': (('ui', 'account'), True, ()),
    'account': (('ui',), True, ('account/window/',)),
    'updater': (('core', 'image', 'upload', 'ui', 'account'), False, ()),
}


def widget_headers(qtwidgets_dir):
    names = {'QtWidgets'}
    if os.path.isdir(qtwidgets_dir):
        names.update(n for n in os.listdir(qtwidgets_dir) if not n.endswith('.h'))
    return names


def top_folder(root, path):
    """The repository's top folder that holds path, or None when path lies outside it."""
    relative = os.path.relpath(os.path.normpath(path), root)
    return None if relative.startswith('..') else relative.split(os.sep)[0]


def included_folder(root, source, target, quoted):
    """The top folder of the repository an include names, or None for anything else.

    A quoted include is looked up beside the including file, then from the repository root;
    an angle-bracket one from the root only, the one program folder on the include path."""
    bases = (os.path.dirname(source), root) if quoted else (root,)
    for base in bases:
        candidate = os.path.normpath(os.path.join(base, target))
        if os.path.exists(candidate):
            return top_folder(root, candidate)
    # Not on disk (a generated header): a quoted relative path counts from the including file.
    base = os.path.dirname(source) if quoted and target.startswith('.') else root
    return top_folder(root, os.path.join(base, target))


def offences(root, folder, rule, widgets):
    forbidden, no_widgets, exempt = rule
    for directory, _, files in os.walk(os.path.join(root, folder)):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, root).replace(os.sep, '/')
            if any(relative == e or relative.startswith(e) for e in exempt if e):
                continue
            with open(path, encoding='utf-8', errors='replace') as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    kind, target = match.groups()
                    if kind == '<':
                        header = target.split('/')[0] if target.startswith('QtWidgets') else target
                        if no_widgets and header in widgets:
                            yield f'{relative}:{number}: includes the widget header <{target}>'
                            continue
                    top = included_folder(root, path, target, quoted=kind == '"')
                    if top in forbidden and top != folder:
                        yield f'{relative}:{number}: {folder}/ must not include {target}'


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root, qtwidgets_dir = sys.argv[1], sys.argv[2]
    widgets = widget_headers(qtwidgets_dir)
    found = []
    for folder, rule in RULES.items():
        if os.path.isdir(os.path.join(root, folder)):
            found.extend(offences(root, folder, rule, widgets))
    for line in found:
        print(line)
    if found:
        print(f'{len(found)} include(s) break the layering', file=sys.stderr)
        return 1
    print('layering: every include is allowed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
