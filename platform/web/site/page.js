// MIV in a web page: the editor runs as a WebAssembly module, its video
// memory is painted into the canvas, key presses become the editor's keys,
// and what the editor writes (a saved document, learning) is handed on to
// the browser: a download or the chosen file, and the browser's storage.
'use strict';

(() => {
  const SCREEN_WIDTH = 640;
  const SCREEN_HEIGHT = 200;
  const BANK_OFFSET = 0x2000;  // odd scan lines start here
  const LINE_BYTES = 80;
  const HOME = '/home/web_user';        // where documents live in the module's files
  const PROGRAM = '/miv/miv';           // the program's own directory holds its resources
  const DICTIONARY_DIRECTORY = '/miv/dic';  // kept in the browser's storage (IndexedDB)
  const UNSAVED_KEY = 'miv-unsaved';    // the emergency copy, in localStorage
  const PASTE = -1;                     // a paste in the key queue
  const KEY_NAME_SIZE = 64;

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', {alpha: false});
  const image = context.createImageData(SCREEN_WIDTH, SCREEN_HEIGHT);
  const stage = document.getElementById('stage');
  const output = document.getElementById('output');

  let session = null;    // the editor running now
  let resources = null;  // the font and the dictionary, fetched once
  let keptThisVisit = false;  // an emergency copy in storage comes from this page

  // ---- The screen --------------------------------------------------------

  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const room = stage.getBoundingClientRect();
    const scale = Math.max(1, Math.floor(Math.min(room.width * ratio / SCREEN_WIDTH,
                                                  room.height * ratio / SCREEN_HEIGHT)));
    canvas.style.width = (SCREEN_WIDTH * scale / ratio) + 'px';
    canvas.style.height = (SCREEN_HEIGHT * scale / ratio) + 'px';
  }

  // Paints the scan lines flagged in lines (200 bytes) from video memory in
  // the CGA layout, one bit a pixel, white on black as in the window.
  function paint(module, video, lines) {
    const heap = module.HEAPU8;
    const pixels = image.data;
    let first = -1;
    for (let y = 0; y <= SCREEN_HEIGHT; ++y) {
      const changed = y < SCREEN_HEIGHT && heap[lines + y] !== 0;
      if (changed) {
        if (first < 0) first = y;
        const row = video + (y & 1) * BANK_OFFSET + (y >> 1) * LINE_BYTES;
        let at = y * SCREEN_WIDTH * 4;
        for (let b = 0; b < LINE_BYTES; ++b) {
          const bits = heap[row + b];
          for (let mask = 0x80; mask !== 0; mask >>= 1) {
            const v = (bits & mask) !== 0 ? 255 : 0;
            pixels[at] = v;
            pixels[at + 1] = v;
            pixels[at + 2] = v;
            pixels[at + 3] = 255;
            at += 4;
          }
        }
      } else if (first >= 0) {
        context.putImageData(image, 0, 0, 0, first, SCREEN_WIDTH, y - first);
        first = -1;
      }
    }
  }

  // ---- Keys and pastes ---------------------------------------------------

  function modifiersOf(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
           (event.metaKey ? 8 : 0) | (event.location === 3 ? 16 : 0);
  }

  function giveKey(s, code) {
    if (s.waiter) {
      const wake = s.waiter;
      s.waiter = null;
      setState('busy');
      timing.since = performance.now();
      wake(code);
    } else {
      s.keys.push(code);
    }
  }

  // The page's state, for whoever drives it from outside (its tests):
  // "waiting" while the editor waits for a key that has not come.
  function setState(state) { document.body.dataset.miv = state; }

  // What the page costs, for whoever measures it: the time from the start
  // of the page's loading to the first wait for a key, and the longest and
  // the total time from a key's arrival to the next wait.
  const timing = {firstScreen: null, keys: 0, longest: 0, total: 0, since: null};
  window.mivTiming = timing;

  function nextKey(s) {
    if (s.keys.length > 0) return Promise.resolve(s.keys.shift());
    if (s === session) {
      const now = performance.now();
      if (timing.firstScreen === null) timing.firstScreen = now;
      if (timing.since !== null) {
        const spent = now - timing.since;
        timing.keys += 1;
        timing.total += spent;
        timing.longest = Math.max(timing.longest, spent);
        timing.since = null;
      }
      setState('waiting');
    }
    return new Promise(resolve => { s.waiter = resolve; });
  }

  function takePaste(s, buffer, size) {
    const bytes = new TextEncoder().encode(s.pastes.shift() || '');
    const length = Math.min(bytes.length, size);
    s.module.HEAPU8.set(bytes.subarray(0, length), buffer);
    return length;
  }

  function onKeyDown(event) {
    const s = session;
    if (!s || !s.module || s.ended) return;
    if (event.target instanceof HTMLButtonElement || event.target instanceof HTMLInputElement) return;
    // The editor composes Japanese itself; a press that belongs to the
    // browser's input method is left to it.
    if (event.isComposing || event.keyCode === 229) return;
    const module = s.module;
    module.stringToUTF8(event.key, module._web_key_name(), KEY_NAME_SIZE);
    const code = module._web_key_press(modifiersOf(event));
    if (code === -2 || code === PASTE) return;  // the browser's own key, or its paste
    event.preventDefault();
    giveKey(s, code);
  }

  function onPaste(event) {
    const s = session;
    if (!s || !s.module || s.ended) return;
    const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    event.preventDefault();
    if (text === '') return;
    s.pastes.push(text);
    giveKey(s, PASTE);
  }

  // ---- Files -------------------------------------------------------------

  // A document's name from the page's address or a chosen file: its last
  // part only, so that it names a file beside the others and nothing else.
  function documentName(name) {
    const last = String(name || '').replace(/^.*[\\/:]/, '');
    return last === '' || last === '.' || last === '..' ? 'memo.txt' : last;
  }

  function statKey(module, path) {
    try {
      const st = module.FS.stat(path);
      return st.ino + ':' + st.mtime.getTime() + ':' + st.size;
    } catch (e) {
      return null;
    }
  }

  function note(text) { document.getElementById('note').textContent = text; }

  // A saved document goes back to the file it was opened from where the
  // browser lets the page write it, otherwise it is downloaded.
  async function deliver(s, bytes) {
    if (s.handle && s.handle.createWritable) {
      try {
        const writable = await s.handle.createWritable();
        await writable.write(bytes);
        await writable.close();
        note('Saved to ' + s.name);
        document.body.dataset.saved = String(Number(document.body.dataset.saved || 0) + 1);
        return;
      } catch (e) {
        console.warn('Writing the chosen file failed, downloading instead:', e);
      }
    }
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    const link = document.createElement('a');
    link.href = url;
    link.download = s.name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    note('Saved as a download: ' + s.name);
    document.body.dataset.saved = String(Number(document.body.dataset.saved || 0) + 1);
  }

  // After every command: a document written by a save is handed on, and a
  // dictionary written by learning is kept in the browser's storage.
  function afterCommand(s) {
    const path = HOME + '/' + s.name;
    const doc = statKey(s.module, path);
    if (doc !== null && doc !== s.documentStat) {
      s.documentStat = doc;
      deliver(s, s.module.FS.readFile(path));
    }
    const dic = statKey(s.module, DICTIONARY_DIRECTORY + '/jisyo.dic');
    if (dic !== s.dictionaryStat) {
      s.dictionaryStat = dic;
      s.module.FS.syncfs(false, error => {
        if (error) {
          console.warn('Learning could not be kept:', error);
          return;
        }
        // How many times learning was kept, for whoever drives the page.
        document.body.dataset.kept = String(Number(document.body.dataset.kept || 0) + 1);
      });
    }
  }

  // The unsaved text as the document's own bytes, or null when nothing is
  // unsaved. The editor writes it as NAME.save, as it does at an ending.
  function unsavedText(s) {
    if (!s || !s.module || s.ended || !s.module._web_write_unsaved()) return null;
    const FS = s.module.FS;
    let newest = null;
    for (const entry of FS.readdir(HOME)) {
      if (!entry.startsWith(s.name + '.save')) continue;
      const path = HOME + '/' + entry;
      const st = FS.stat(path);
      if (newest === null || st.mtime >= newest.mtime) newest = {path, mtime: st.mtime};
    }
    if (newest === null) return null;
    const bytes = FS.readFile(newest.path);
    FS.unlink(newest.path);
    return bytes;
  }

  function toBase64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }

  function fromBase64(text) {
    const s = atob(text);
    const bytes = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
    return bytes;
  }

  function onBeforeUnload(event) {
    const bytes = unsavedText(session);
    if (bytes === null) {
      if (keptThisVisit) localStorage.removeItem(UNSAVED_KEY);
      return;
    }
    try {
      localStorage.setItem(UNSAVED_KEY, JSON.stringify({name: session.name, time: Date.now(), text: toBase64(bytes)}));
      keptThisVisit = true;
    } catch (e) {
      console.warn('The unsaved text could not be kept:', e);
    }
    event.preventDefault();
    event.returnValue = '';
  }

  function offerUnsaved() {
    let kept = null;
    try {
      kept = JSON.parse(localStorage.getItem(UNSAVED_KEY) || 'null');
    } catch (e) {
      kept = null;
    }
    if (!kept || typeof kept.text !== 'string') return;
    const banner = document.getElementById('banner');
    const name = documentName(kept.name);
    document.getElementById('banner-text').textContent =
      'Unsaved text of ' + name + ' from ' + new Date(kept.time).toLocaleString() + ' was kept.';
    banner.classList.add('shown');
    document.getElementById('restore').onclick = () => {
      banner.classList.remove('shown');
      localStorage.removeItem(UNSAVED_KEY);
      startSession(name, fromBase64(kept.text), null);
    };
    document.getElementById('discard').onclick = () => {
      banner.classList.remove('shown');
      localStorage.removeItem(UNSAVED_KEY);
      canvas.focus();
    };
  }

  // Another file replaces the document being edited, after asking when
  // that one has unsaved changes.
  async function openFile(file, handle) {
    if (session && !session.ended && unsavedText(session) !== null &&
        !window.confirm('Discard the unsaved changes to ' + session.name + '?')) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    startSession(documentName(file.name), bytes, handle);
  }

  async function chooseFile() {
    if (window.showOpenFilePicker) {
      try {
        const [handle] = await window.showOpenFilePicker();
        openFile(await handle.getFile(), handle);
      } catch (e) {
        // The user closed the chooser.
      }
      return;
    }
    document.getElementById('chooser').click();
  }

  async function onDrop(event) {
    event.preventDefault();
    stage.classList.remove('drop');
    const item = event.dataTransfer.items && event.dataTransfer.items[0];
    const handle = item && item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null;
    const file = event.dataTransfer.files[0];
    if (!file) return;
    let fileHandle = null;
    try {
      fileHandle = handle ? await handle : null;
    } catch (e) {
      fileHandle = null;
    }
    openFile(file, fileHandle && fileHandle.kind === 'file' ? fileHandle : null);
  }

  // ---- The editor --------------------------------------------------------

  function hash(bytes) {
    let h = 0x811c9dc5;
    for (let i = 0; i < bytes.length; ++i) h = Math.imul(h ^ bytes[i], 0x01000193);
    return (h >>> 0).toString(16);
  }

  async function loadResources() {
    const get = async path => {
      const response = await fetch(path);
      if (!response.ok) throw new Error(path + ': ' + response.status);
      return new Uint8Array(await response.arrayBuffer());
    };
    const [font, dictionary, index] = await Promise.all([get('font/font.16'), get('dic/jisyo.dic'), get('dic/jisyo.idx')]);
    return {font, dictionary, index, stamp: dictionary.length + '-' + hash(dictionary) + '-' + hash(index)};
  }

  function syncFromStorage(FS) {
    return new Promise(resolve => FS.syncfs(true, error => {
      if (error) console.warn('The learned dictionary could not be read:', error);
      resolve();
    }));
  }

  // The learned dictionary from the browser's storage, as long as it was
  // learned from the dictionary this site serves now; else the site's own.
  async function prepareDictionary(module) {
    const FS = module.FS;
    FS.mkdirTree(DICTIONARY_DIRECTORY);
    FS.mount(module.IDBFS, {}, DICTIONARY_DIRECTORY);
    await syncFromStorage(FS);
    let stamp = null;
    try {
      stamp = FS.readFile(DICTIONARY_DIRECTORY + '/site-stamp', {encoding: 'utf8'});
    } catch (e) {
      stamp = null;
    }
    if (stamp !== resources.stamp) {
      FS.writeFile(DICTIONARY_DIRECTORY + '/jisyo.dic', resources.dictionary);
      FS.writeFile(DICTIONARY_DIRECTORY + '/jisyo.idx', resources.index);
      FS.writeFile(DICTIONARY_DIRECTORY + '/site-stamp', resources.stamp);
    }
  }

  function ended(s, status) {
    s.ended = true;
    if (s === session) setState('ended');
    s.waiter = null;
    note('MIV has ended' + (status !== 0 ? ' (status ' + status + ')' : '') + '. Reload the page or open a file to start again.');
  }

  async function startSession(name, bytes, handle) {
    if (session) {
      session.ended = true;
      session.waiter = null;
    }
    const s = {name, handle, module: null, keys: [], pastes: [], waiter: null, ended: false,
               documentStat: null, dictionaryStat: null};
    session = s;
    setState('starting');
    document.getElementById('name').textContent = name;
    document.title = name + ' — MIV';
    output.textContent = '';
    note('');
    resources = resources || await loadResources();
    const module = await createMiv({
      thisProgram: PROGRAM,
      mivPaint: (video, lines) => {
        if (s !== session) return;
        if (lines !== 0) paint(s.module, video, lines);
        afterCommand(s);
      },
      mivNextKey: () => nextKey(s),
      mivTakePaste: (buffer, size) => takePaste(s, buffer, size),
      mivFlush: () => { s.keys = s.keys.filter(k => k === PASTE); },
      mivEnded: status => ended(s, status),
      print: text => { output.textContent += text + '\n'; },
      printErr: text => console.warn(text),
    });
    s.module = module;
    if (s !== session) return;
    const FS = module.FS;
    FS.mkdirTree('/miv/font');
    FS.writeFile('/miv/font/font.16', resources.font);
    await prepareDictionary(module);
    s.dictionaryStat = statKey(module, DICTIONARY_DIRECTORY + '/jisyo.dic');
    FS.chdir(HOME);
    if (bytes) FS.writeFile(HOME + '/' + name, bytes);
    s.documentStat = statKey(module, HOME + '/' + name);
    canvas.focus();
    module.callMain([name]);
  }

  image.data.fill(255);
  fitCanvas();
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('keydown', onKeyDown);
  document.addEventListener('paste', onPaste);
  window.addEventListener('beforeunload', onBeforeUnload);
  document.getElementById('open').onclick = chooseFile;
  document.getElementById('chooser').onchange = event => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) openFile(file, null);
  };
  stage.addEventListener('dragover', event => { event.preventDefault(); stage.classList.add('drop'); });
  stage.addEventListener('dragleave', () => stage.classList.remove('drop'));
  stage.addEventListener('drop', onDrop);
  offerUnsaved();
  startSession(documentName(decodeURIComponent(location.hash.slice(1))), null, null);
})();
