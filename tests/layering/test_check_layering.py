#!/usr/bin/python3
"""Runs check_layering.py on small generated trees: each case is one file with one include."""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_layering.py')

# (file, include line, whether the checker must refuse it)
CASES = [
    ('core/Store.cpp', '#include "ui/MainWindow.h"', True),
    ('core/Store.cpp', '#include "upload/UploadTask.h"', True),
    ('core/Store.cpp', '#include "../image/Thumbnail.h"', True),
    ('core/Store.cpp', '#include <QWidget>', True),
    ('core/Store.cpp', '#include <ui/MainWindow.h>', True),
    ('core/Store.cpp', '#include <core/Logger.h>', False),
    ('core/Store.cpp', '#include <cmath>', False),
    ('core/Store.cpp', '#include "core/Logger.h"', False),
    ('core/main.cpp', '#include "ui/MainWindow.h"', False),
    ('image/Painter.cpp', '#include "account/AuthManager.h"', True),
    ('image/Painter.cpp', '#include "core/Logger.h"', False),
    ('image/Painter.cpp', '#include <account/AuthManager.h>', True),
    ('upload/Task.cpp', '#include "ui/MainWindow.h"', True),
    ('upload/Task.cpp', '#include <QtWidgets/QLabel>', True),
    ('upload/Task.cpp', '#include <QNetworkReply>', False),
    ('account/AuthManager.cpp', '#include "ui/MainWindow.h"', True),
    ('account/AuthManager.cpp', '#include <QDialog>', True),
    ('account/AuthManager.cpp', '#include <QSqlDatabase>', False),
    ('account/window/MainWindowLogin.cpp', '#include "ui/MainWindow.h"', False),
    ('account/window/MainWindowLogin.cpp', '#include <QDialog>', False),
    ('updater/UpdaterWindow.cpp', '#include "core/Logger.h"', True),
    ('updater/UpdaterWindow.cpp', '#include "ui/MainWindow.h"', True),
    ('updater/UpdaterWindow.cpp', '#include "platform/FramelessWindow.h"', False),
    ('updater/UpdaterWindow.cpp', '#include <core/Logger.h>', True),
    ('updater/UpdaterWindow.cpp', '#include <platform/FramelessWindow.h>', False),
    ('updater/UpdaterWindow.cpp', '#include <QWidget>', False),
    ('ui/MainWindow.cpp', '#include "upload/UploadTask.h"', False),
]


def run_case(qtwidgets_dir, path, include):
    with tempfile.TemporaryDirectory() as root:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full))
        with open(full, 'w', encoding='utf-8') as source:
            source.write(include + '\n')
        result = subprocess.run([sys.executable, CHECKER, root, qtwidgets_dir],
                                capture_output=True, text=True)
        return result.returncode, result.stdout


def main():
    qtwidgets_dir = sys.argv[1]
    failures = 0
    for path, include, refused in CASES:
        code, output = run_case(qtwidgets_dir, path, include)
        named = f'{path}:1:' in output
        if (code == 1 and named) != refused or code not in (0, 1):
            failures += 1
            print(f'FAIL {path}: {include}: exit {code}, output {output.strip()!r}')
    print(f'{len(CASES) - failures} of {len(CASES)} cases as expected')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
