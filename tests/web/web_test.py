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
import urllib.parse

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

    def put(self, name, data):
        with open(os.path.join(self.work, name), 'wb') as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.work, name), 'rb') as f:
            return f.read()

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


def same_screen(page, runner, keys, what, name='memo.txt'):
    web = page.screen()
    expected = runner.run(keys, name)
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

        def learning_survives_a_reload():
            page.open(site.url)
            kept = page.evaluate('Number(document.body.dataset.kept || 0)')
            # The second candidate chosen moves to the front of its line.
            learn = keys_of('kanji') + ['Space', 'Space', 'Enter']
            page.type_keys(learn)
            page.wait_for('Number(document.body.dataset.kept || 0) > %d' % kept)
            runner.run(learn)
            again = keys_of('kanji') + ['Space']
            page.open(site.url)
            page.type_keys(again)
            same_screen(page, runner, again, 'after the reload')

        def save_as_download():
            # Any name a file can have, from the page's address.
            name = '日記 2027.txt'
            page.open(site.url + '#' + urllib.parse.quote(name))
            saved = page.evaluate('Number(document.body.dataset.saved || 0)')
            keys = keys_of('nihongo') + ['Space', 'Enter', 'Enter', 'F10'] + keys_of('abc') + ['F2', 'y']
            page.type_keys(keys)
            page.wait_for('Number(document.body.dataset.saved || 0) > %d' % saved)
            downloaded = os.path.join(page.downloads, name)
            deadline = time.time() + 20
            while not os.path.exists(downloaded) and time.time() < deadline:
                time.sleep(0.05)
            runner.run(keys, name)
            expected = runner.read(name)
            with open(downloaded, 'rb') as f:
                got = f.read()
            if got != expected:
                raise AssertionError('the download holds %r, the runner saved %r' % (got, expected))

        def paste():
            page.open(site.url)
            text = 'にほんご\nです'
            page.evaluate("""(() => {
                const data = new DataTransfer();
                data.setData('text/plain', %s);
                document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true}));
            })()""" % json.dumps(text))
            page.wait_for_state('waiting')
            same_screen(page, runner, ['Paste:' + text], 'after the paste')

        def open_through_the_chooser(name, data):
            def case():
                page.open(site.url)
                path = os.path.join(page.profile, name)
                with open(path, 'wb') as f:
                    f.write(data)
                node = page.page('DOM.querySelector', nodeId=page.page('DOM.getDocument')['root']['nodeId'],
                                 selector='#chooser')['nodeId']
                page.evaluate("document.body.dataset.miv = 'opening'")
                page.page('DOM.setFileInputFiles', files=[path], nodeId=node)
                page.wait_for_state('waiting')
                runner.put(name, data)
                same_screen(page, runner, [], 'the opened file', name)
            return case

        def unsaved_text_kept_on_closing():
            page.open(site.url + '#KEEP.TXT')
            page.type_keys(keys_of('kakikake'))
            page.type_keys(['Enter', 'F10'] + keys_of('xyz'))
            page.dialogs.clear()
            page.open(site.url + '#KEEP.TXT')
            if not page.dialogs or page.dialogs[0].get('type') != 'beforeunload':
                raise AssertionError('no question before the page closed: %s' % page.dialogs)
            kept = json.loads(page.evaluate("localStorage.getItem('miv-unsaved')"))
            expected = 'かきかけxyz'.encode('cp932')
            if kept['name'] != 'KEEP.TXT' or browser.base64.b64decode(kept['text']) != expected:
                raise AssertionError('kept %r' % kept)
            if not page.evaluate("document.getElementById('banner').classList.contains('shown')"):
                raise AssertionError('the kept text is not offered')
            page.evaluate("document.body.dataset.miv = 'opening'; document.getElementById('restore').click()")
            page.wait_for_state('waiting')
            runner.put('KEEP.TXT', expected)
            same_screen(page, runner, [], 'the kept text opened', 'KEEP.TXT')

        def timing():
            # Reported, not checked: the figures depend on the machine and its load.
            page.open(site.url + '#TIMING.TXT')
            page.type_keys(keys_of('nihongonyuuryoku') + ['Space', 'Enter'] + keys_of('abcdefghij') + ['Left'] * 5)
            t = page.evaluate('window.mivTiming')
            sizes = {}
            for folder, _, files in os.walk(SITE):
                for f in files:
                    sizes[os.path.relpath(os.path.join(folder, f), SITE)] = os.path.getsize(os.path.join(folder, f))
            print('   first screen %.0f ms after the page began loading; %d keys, %.2f ms each on average, '
                  'longest %.2f ms; the site is %d bytes (%s)' % (
                      t['firstScreen'], t['keys'], t['total'] / max(1, t['keys']), t['longest'],
                      sum(sizes.values()), ', '.join('%s %d' % kv for kv in sorted(sizes.items()))))

        checks.run('the first screen is the runner\'s', start_screen)
        checks.run('typing, a conversion and direct input show as in the runner', typing_and_conversion)
        checks.run('learning is there after a reload', learning_survives_a_reload)
        checks.run('F2 saves the document as a download', save_as_download)
        checks.run('a paste goes in as in the runner', paste)
        checks.run('a Shift-JIS file opens through the file chooser',
                   open_through_the_chooser('SJIS.TXT', 'かな漢字\r\n二行目\r\n'.encode('cp932')))
        checks.run('a UTF-8 file opens through the file chooser',
                   open_through_the_chooser('UTF8.TXT', 'かな漢字\n二行目\n'.encode('utf-8')))
        checks.run('closing with unsaved text asks, keeps it and offers it', unsaved_text_kept_on_closing)
        checks.run('what the page costs', timing)
    finally:
        page.close()
        runner.close()
        site.close()
    print('%d passed, %d failed' % (checks.passed, checks.failed))
    return 0 if checks.failed == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
