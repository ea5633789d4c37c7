"""A headless Chromium driven through its DevTools protocol, and the site
served from a local web server, for the web page's end-to-end tests."""

import base64
import functools
import http.server
import json
import os
import shutil
import socketserver
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket  # Debian's python3-websocket

# The special keys as the page's key events name them, with the key code
# Chromium wants for them; the runner's script names the same keys.
KEYS = {
    'Enter': ('Enter', 13), 'Esc': ('Escape', 27), 'Space': (' ', 32), 'Tab': ('Tab', 9),
    'Backspace': ('Backspace', 8), 'Delete': ('Delete', 46), 'Insert': ('Insert', 45),
    'Left': ('ArrowLeft', 37), 'Right': ('ArrowRight', 39), 'Up': ('ArrowUp', 38), 'Down': ('ArrowDown', 40),
    'Home': ('Home', 36), 'End': ('End', 35), 'PgUp': ('PageUp', 33), 'PgDn': ('PageDown', 34),
}
KEYS.update({'F%d' % n: ('F%d' % n, 111 + n) for n in range(1, 13)})
MODIFIERS = {'Alt': 1, 'Ctrl': 2, 'Shift': 8}


class Site:
    """Serves a directory on 127.0.0.1 at a free port, in a thread."""

    def __init__(self, directory):
        handler = functools.partial(_QuietHandler, directory=directory)
        self.server = socketserver.ThreadingTCPServer(('127.0.0.1', 0), handler)
        self.server.daemon_threads = True
        self.url = 'http://127.0.0.1:%d/' % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def find_chromium():
    for name in (os.environ.get('MIV_CHROMIUM', ''), 'chromium', 'chromium-browser', 'google-chrome'):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


class Browser:
    """One headless Chromium with one page, spoken to over one WebSocket."""

    def __init__(self, profile=None):
        self.profile = profile or tempfile.mkdtemp(prefix='miv-chromium-')
        self.downloads = os.path.join(self.profile, 'downloads')
        os.makedirs(self.downloads, exist_ok=True)
        args = [find_chromium(), '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--remote-debugging-port=0', '--user-data-dir=' + self.profile, '--window-size=1400,700',
                'about:blank']
        # Chromium's sandbox does not start as root; the users of the page are not root.
        if hasattr(os, 'geteuid') and os.geteuid() == 0:
            args.insert(1, '--no-sandbox')
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, 'DevToolsActivePort')
        deadline = time.time() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError('Chromium did not start')
            time.sleep(0.05)
        port = open(port_file).read().split()[0]
        version = json.load(urllib.request.urlopen('http://127.0.0.1:%s/json/version' % port))
        self.socket = websocket.create_connection(version['webSocketDebuggerUrl'], timeout=30)
        self.next_id = 0
        self.events = []
        self.dialogs = []
        self.call('Browser.setDownloadBehavior', behavior='allow', downloadPath=self.downloads,
                  eventsEnabled=True)
        target = self.call('Target.createTarget', url='about:blank')['targetId']
        self.session = self.call('Target.attachToTarget', targetId=target, flatten=True)['sessionId']
        for domain in ('Page', 'Runtime', 'DOM'):
            self.page(domain + '.enable')

    def close(self):
        try:
            self.socket.close()
        finally:
            self.process.kill()
            self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params}
        if session:
            message['sessionId'] = session
        self.socket.send(json.dumps(message))
        while True:
            reply = json.loads(self.socket.recv())
            if reply.get('id') == self.next_id:
                if 'error' in reply:
                    raise RuntimeError('%s: %s' % (method, reply['error']))
                return reply.get('result', {})
            if 'id' in reply:
                continue  # the answer to a dialog's handling
            self.events.append(reply)
            if reply.get('method') == 'Page.javascriptDialogOpening':
                # Every question the page asks is answered yes (leave the page,
                # discard the changes), and noted for the test to look at.
                self.dialogs.append(reply['params'])
                self.next_id += 1
                self.socket.send(json.dumps({'id': self.next_id, 'method': 'Page.handleJavaScriptDialog',
                                             'params': {'accept': True}, 'sessionId': reply.get('sessionId')}))

    def page(self, method, **params):
        return self.call(method, session=self.session, **params)

    def evaluate(self, expression):
        result = self.page('Runtime.evaluate', expression=expression, returnByValue=True, awaitPromise=True)
        if 'exceptionDetails' in result:
            raise RuntimeError('%s: %s' % (expression[:60], result['exceptionDetails']))
        return result.get('result', {}).get('value')

    def console(self):
        """What the page wrote to its console so far."""
        lines = []
        for e in self.events:
            if e.get('method') == 'Runtime.consoleAPICalled':
                lines.append(' '.join(str(a.get('value', a.get('description', ''))) for a in e['params']['args']))
            elif e.get('method') == 'Runtime.exceptionThrown':
                lines.append(str(e['params']['exceptionDetails']))
        return lines

    def open(self, url):
        """Loads the page afresh from url, as the user would: a page that
        asks before it goes gets its question (answered yes)."""
        self.evaluate('''(() => {
            const url = %s;
            if (document.body) document.body.dataset.miv = 'leaving';
            if (location.href.split('#')[0] === url.split('#')[0]) {
                location.hash = url.includes('#') ? url.slice(url.indexOf('#')) : '';
                location.reload();
            } else {
                location.href = url;
            }
        })()''' % json.dumps(url))
        self.wait_for_state('waiting')

    def wait_for(self, expression, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                if self.evaluate(expression):
                    return
            except RuntimeError:
                pass  # the page is being replaced: ask the new one
            time.sleep(0.02)
        raise RuntimeError('timed out waiting for %s; console: %s' % (expression, self.console()[-10:]))

    def wait_for_state(self, state, timeout=20):
        self.wait_for('document.body && document.body.dataset.miv === %s' % json.dumps(state), timeout)

    def press(self, name):
        """One key press named as in the runner's scripts: a character, a key
        name (Enter, F2, Left, ...) or Ctrl+X, Alt+X, Shift+X."""
        modifiers = 0
        while '+' in name[1:]:
            modifier, name = name.split('+', 1)
            modifiers |= MODIFIERS[modifier]
        if name in KEYS:
            key, code = KEYS[name]
        else:
            key, code = name, ord(name.upper()) if name.isalpha() else 0
        event = {'key': key, 'windowsVirtualKeyCode': code, 'modifiers': modifiers}
        self.page('Input.dispatchKeyEvent', type='rawKeyDown', **event)
        self.page('Input.dispatchKeyEvent', type='keyUp', **event)

    def type_keys(self, keys):
        for k in keys:
            self.press(k)
            self.wait_for_state('waiting')

    def screen(self):
        """The canvas as 16,000 bytes, one bit a pixel, rows top to bottom."""
        packed = self.evaluate('''(() => {
            const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 200).data;
            const out = new Uint8Array(16000);
            for (let i = 0; i < 128000; ++i) if (d[i * 4] !== 0) out[i >> 3] |= 0x80 >> (i & 7);
            let s = '';
            for (const b of out) s += String.fromCharCode(b);
            return btoa(s);
        })()''')
        return base64.b64decode(packed)


def linear_screen(video):
    """Video memory in the CGA layout (16,384 bytes) as rows top to bottom."""
    rows = []
    for y in range(200):
        at = (y & 1) * 0x2000 + (y >> 1) * 80
        rows.append(video[at:at + 80])
    return b''.join(rows)
