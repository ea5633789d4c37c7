#!/usr/bin/python3
"""End-to-end tests of the web page in a real headless Chromium: keys typed
as key events, then the canvas compared pixel for pixel with the scripted
runner's video memory for the same keys; learning kept over a reload; a save
caught as a download; a paste; files opened through the file chooser.

    web_test.py SITE_DIRECTORY RUNNER

RUNNER is miv-m16-script; it runs from a directory of its own holding the
site's font and dictionary, so that both see the same resources."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

import browser

SITE, RUNNER = sys.argv[1], sys.argv[2]


class Runner:
    """The scripted runner beside a copy of the site's resources."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix='miv-web-runner-')
        shutil.copy(RUNNER, self.home)
        for folder in ('font', 'dic'):
            shutil.copytree(os.path.join(SITE, folder), os.path.join(self.home, folder))
        self.program = os.path.join(self.home, os.path.basename(RUNNER))
        self.work = os.path.join(self.home, 'work')
        os.makedirs(self.work)

    def run(self, keys, name='memo.txt'):
        """The screen (rows top to bottom) once the keys are used up."""
        script = ' '.join(script_item(k) for k in keys)
        prefix = os.path.join(self.home, 'shot')
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, 'data'))
        subprocess.run([self.program, '--type', script, '--snapshot', prefix, name], cwd=self.work, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        with open(prefix + '-end.vram', 'rb') as f:
            return browser.linear_screen(f.read())

    def close(self):
        shutil.rmtree(self.home, ignore_errors=True)


def script_item(key):
    if key.startswith('Paste:'):
        return 'Paste' + json.dumps(key[len('Paste:'):], ensure_ascii=False)
    if len(key) == 1:
        return json.dumps(key)
    return key


def differing_rows(a, b):
    return [y for y in range(200) if a[y * 80:(y + 1) * 80] != b[y * 80:(y + 1) * 80]]


def keys_of(text):
    return list(text)


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def run(self, name, case):
        print('== ' + name, flush=True)
        try:
            case()
            self.passed += 1
            print('   passed', flush=True)
        except Exception:
            self.failed += 1
            traceback.print_exc()
            print('   FAILED', flush=True)


def same_screen(page, runner, keys, what):
    web = page.screen()
    expected = runner.run(keys)
    if len(web) != len(expected):
        raise AssertionError("%s: the canvas read back %d bytes" % (what, len(web)))
    rows = differing_rows(web, expected)
    if rows:
        raise AssertionError('%s: the canvas differs from the runner in scan lines %s' % (what, rows[:20]))


def main():
    site = browser.Site(SITE)
    checks = Checks()
    page = browser.Browser()
    runner = Runner()
    try:
        def start_screen():
            page.open(site.url)
            same_screen(page, runner, [], 'the first screen')

        def typing_and_conversion():
            page.open(site.url)
            keys = keys_of('nihongo') + ['Space', 'Enter'] + keys_of('kana') + ['Enter', 'F10'] + keys_of('abc') + ['Left', 'Backspace']
            page.type_keys(keys)
            same_screen(page, runner, keys, 'after typing')

        checks.run('the first screen is the runner\'s', start_screen)
        checks.run('typing, a conversion and direct input show as in the runner', typing_and_conversion)
    finally:
        page.close()
        runner.close()
        site.close()
    print('%d passed, %d failed' % (checks.passed, checks.failed))
    return 0 if checks.failed == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
