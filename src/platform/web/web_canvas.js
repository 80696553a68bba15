// The page's side of the web backend: two canvases (the lower one keeps the quiet part of the
// frame, the upper one, clear elsewhere, holds the restless items) and their layout, sprite
// images and their tinted copies, text in the game's font, and the sprites kept from one visit
// to the next. The C++ side (WebRenderer, WebInput) calls these through EM_JS; nothing here
// knows the game.
globalThis.bpCanvas = (() => {
  const kFont = 'BP DejaVu Sans';
  const kLineSkip = 1.164;   // DejaVu Sans: ascent + descent, in ems (as SDL_ttf spaces lines)
  const kMaxTints = 600;     // tinted copies kept before the cache starts over
  const kKeepingSeconds = 4; // sprites painted this soon after the start are kept for the next
  const kDatabase = 'bp-sprites';

  let top = null;
  let under = null;
  const contexts = [null, null];  // the lower and the upper canvas's
  let ctx = null;                 // the one being drawn on
  let measuring = null;           // a small canvas's, for text widths
  let measuringFont = '';
  const images = new Map();  // image id -> canvas (or bitmap) holding the painted layer
  let tints = new Map();     // "id|r|g|b" -> tinted copy

  // Makes the canvases and the lower one's backing store (a first touch of a screen-sized
  // canvas costs some milliseconds); the page calls it while it waits for the kept sprites,
  // before the game starts. The lower canvas joins the page only with the game's first frame,
  // so that nothing shows before it.
  function prepare(selector) {
    if (top) return;
    top = document.querySelector(selector);
    under = document.createElement('canvas');
    under.setAttribute('aria-hidden', 'true');
    under.style.pointerEvents = 'none';
    contexts[0] = under.getContext('2d', { alpha: false });
    contexts[1] = top.getContext('2d');
    layout();
    contexts[0].fillRect(0, 0, 1, 1);
  }

  function setup(selector) {
    prepare(selector);
    top.parentNode.insertBefore(under, top);
    layout();
    setTimeout(saveKept, kKeepingSeconds * 1000);
  }

  // Sizes both backing stores to the window in device pixels (sharp on high-density screens).
  // Answers [pixel width, pixel height, CSS width, CSS height].
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const cssW = Math.max(1, window.innerWidth);
    const cssH = Math.max(1, window.innerHeight);
    const w = Math.max(1, Math.round(cssW * dpr));
    const h = Math.max(1, Math.round(cssH * dpr));
    for (const c of [under, top]) {
      if (c.width !== w || c.height !== h) {
        c.width = w;
        c.height = h;
      }
      c.style.width = cssW + 'px';
      c.style.height = cssH + 'px';
    }
    return [w, h, cssW, cssH];
  }

  function imageOf(rgba, width, height) {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    c.getContext('2d').putImageData(rgba instanceof ImageData ? rgba
      : new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
    return c;
  }

  function upload(id, rgba, width, height) {
    images.set(id, imageOf(rgba, width, height));
  }

  function release(id) {
    images.delete(id);
    for (const key of tints.keys()) if (key.startsWith(id + '|')) tints.delete(key);
  }

  // The layer with its colours multiplied by (r, g, b), alpha kept.
  function tinted(id, r, g, b) {
    const source = images.get(id);
    if (!source || (r === 255 && g === 255 && b === 255)) return source;
    const key = id + '|' + r + '|' + g + '|' + b;
    let copy = tints.get(key);
    if (copy) return copy;
    if (tints.size >= kMaxTints) tints = new Map();
    copy = document.createElement('canvas');
    copy.width = source.width;
    copy.height = source.height;
    const c = copy.getContext('2d');
    c.drawImage(source, 0, 0);
    c.globalCompositeOperation = 'multiply';
    c.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    c.fillRect(0, 0, copy.width, copy.height);
    c.globalCompositeOperation = 'destination-in';
    c.drawImage(source, 0, 0);
    tints.set(key, copy);
    return copy;
  }

  // Drawing on a canvas (0 lower, 1 upper) within the clip (x, y, w, h in device pixels) begins:
  // the lower one there gets the letterbox (a deeper shade) and the canvas's colour in its
  // area (x, y, w, h), the upper one is cleared; drawing keeps to the clip and the area.
  function begin(layer, r, g, b, x, y, w, h, cx, cy, cw, ch) {
    ctx = contexts[layer];
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    if (layer === 1) ctx.clearRect(cx, cy, cw, ch);
    ctx.save();
    ctx.beginPath();
    ctx.rect(cx, cy, cw, ch);
    ctx.clip();
    if (layer === 0) {
      // The bars beside the area, then the area: each pixel filled once.
      ctx.fillStyle = 'rgb(' + Math.round(r * 0.55) + ',' + Math.round(g * 0.55) + ',' +
          Math.round(b * 0.55) + ')';
      const right = x + w, bottom = y + h;
      if (x > 0) ctx.fillRect(0, 0, x, under.height);
      if (right < under.width) ctx.fillRect(right, 0, under.width - right, under.height);
      if (y > 0) ctx.fillRect(x, 0, w, y);
      if (bottom < under.height) ctx.fillRect(x, bottom, w, under.height - bottom);
      ctx.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
      ctx.fillRect(x, y, w, h);
    }
    ctx.beginPath();
    ctx.rect(Math.floor(x), Math.floor(y), Math.ceil(w), Math.ceil(h));
    ctx.clip();
    ctx.imageSmoothingEnabled = true;
  }

  function end() {
    ctx.restore();
  }

  // One layer at (cx, cy) in output pixels, turned clockwise by `degrees`; `outline` (local
  // x, y pairs about the centre) clips a partly filled sprite.
  function sprite(id, cx, cy, w, h, degrees, r, g, b, a, outline) {
    const image = tinted(id, r, g, b);
    if (!image) return;
    ctx.save();
    ctx.globalAlpha = a / 255;
    ctx.translate(cx, cy);
    if (degrees) ctx.rotate(degrees * Math.PI / 180);
    if (outline) {
      ctx.beginPath();
      ctx.moveTo(outline[0], outline[1]);
      for (let i = 2; i < outline.length; i += 2) ctx.lineTo(outline[i], outline[i + 1]);
      ctx.closePath();
      ctx.clip();
    }
    ctx.drawImage(image, -w / 2, -h / 2, w, h);
    ctx.restore();
  }

  function fontOf(px, bold) {
    return (bold ? 'bold ' : '') + px + 'px "' + kFont + '"';
  }

  // The width of the widest line, in pixels (on a canvas of its own: the first use of a
  // screen-sized one costs its backing store).
  function measure(content, px, bold) {
    if (!measuring) measuring = document.createElement('canvas').getContext('2d');
    const font = fontOf(px, bold);
    if (font !== measuringFont) {
      measuring.font = font;
      measuringFont = font;
    }
    return Math.max(...content.split('\n').map((line) => measuring.measureText(line).width));
  }

  // Text lines centred on (cx, cy); the block of lines sits left, centred or right in a box
  // `boxW` wide, and each line within the block the same way (align -1, 0, 1).
  function text(content, px, bold, align, cx, cy, boxW, degrees, r, g, b, a) {
    const lines = content.split('\n');
    ctx.save();
    ctx.font = fontOf(px, bold);
    const widths = lines.map((line) => ctx.measureText(line).width);
    const blockW = Math.max(...widths);
    const skip = px * kLineSkip;
    const blockX = align < 0 ? -boxW / 2 + blockW / 2 : align > 0 ? boxW / 2 - blockW / 2 : 0;
    ctx.translate(cx, cy);
    if (degrees) ctx.rotate(degrees * Math.PI / 180);
    ctx.globalAlpha = a / 255;
    ctx.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    ctx.textBaseline = 'middle';
    ctx.textAlign = align < 0 ? 'left' : align > 0 ? 'right' : 'center';
    const lineX = blockX + (align < 0 ? -blockW / 2 : align > 0 ? blockW / 2 : 0);
    lines.forEach((line, i) => {
      ctx.fillText(line, lineX, (i - (lines.length - 1) / 2) * skip);
    });
    ctx.restore();
  }

  // ---- sprites kept from one visit to the next ----
  // The sprites painted soon after the start (the start screen's) are kept in the page's
  // IndexedDB under the build's version, so the next start of the same build on the same
  // screen draws its first frame without painting them again. Each layer is kept as a PNG:
  // the browser reads and decodes it off the main thread while the game's code compiles.
  // Anything wrong with what is kept (another build, a record of another shape, an image that
  // does not decode) counts as nothing kept.
  const versionTag = document.querySelector('meta[name="bp-version"]');
  const version = versionTag ? versionTag.content : '';
  let kept = new Map();      // key -> {width, height, margin, layers: [{tinted, image, bitmap}]}
  const keeping = new Map(); // key -> the same, with the image ids of this visit
  let keepingOpen = true;

  function openDatabase() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(kDatabase, 1);
      request.onupgradeneeded = () => request.result.createObjectStore('sprites');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }

  function wellFormed(record) {
    return record && Number.isInteger(record.width) && Number.isInteger(record.height) &&
      Number.isInteger(record.margin) && Array.isArray(record.layers) && record.layers.length > 0 &&
      record.layers.length <= 8 && record.layers.every((l) => l && l.image instanceof Blob);
  }

  // The records kept for this version; the page may have begun reading them already
  // (index.html does, as soon as it starts: bpKeptRead).
  async function readKept() {
    const db = await openDatabase();
    const records = await new Promise((resolve) => {
      const get = db.transaction('sprites').objectStore('sprites').get(version);
      get.onsuccess = () => resolve(get.result);
      get.onerror = () => resolve(null);
    });
    db.close();
    return records;
  }

  // Resolves once the kept sprites are in (or there are none): the game starts after.
  async function loadKept() {
    if (!version || typeof indexedDB === 'undefined') return;
    try {
      const early = globalThis.bpKeptRead;
      const records = early ? await early : await readKept();
      if (!Array.isArray(records)) return;
      const found = records.filter((r) => r && typeof r.key === 'string' && wellFormed(r));
      await Promise.all(found.map((r) => Promise.all(r.layers.map(async (l) => {
        l.bitmap = await (l.decoding || createImageBitmap(l.image));
        delete l.decoding;  // (a promise: not for the database when the record is kept again)
        if (!l.bitmap) throw new Error('a kept image did not decode');
      }))));
      kept = new Map(found.map((r) => [r.key, r]));
    } catch (e) {
      kept = new Map();
    }
  }
  // The game's font measured and drawn once ahead of the first frame (the first use of a face
  // sets it up, some milliseconds), while the game's code is still compiling.
  async function warmFont() {
    await Promise.all([document.fonts.load('20px "' + kFont + '"'),
      document.fonts.load('bold 20px "' + kFont + '"')]);
    const c = document.createElement('canvas');
    c.width = c.height = 64;
    const g = c.getContext('2d');
    for (const bold of [false, true]) {
      g.font = fontOf(48, bold);
      g.measureText('BLOCK PUZZLE 0123456789');
      g.fillText('BLOCK PUZZLE 0123456789', 0, 32);
    }
  }
  const ready = Promise.all([loadKept(), warmFont().catch(() => {})]);

  // The kept sprite `key`, its layers made images `firstId`, `firstId + 1`, ...: writes its
  // width, height, margin and tint flags at heap[at...] and answers the number of layers (0:
  // none kept).
  function keptSprite(key, firstId, at, heap) {
    const record = kept.get(key);
    if (!record) return 0;
    heap[at] = record.width;
    heap[at + 1] = record.height;
    heap[at + 2] = record.margin;
    record.layers.forEach((layer, i) => {
      heap[at + 3 + i] = layer.tinted ? 1 : 0;
      images.set(firstId + i, layer.bitmap);
    });
    ++keptUsed;
    if (keepingOpen) {
      keeping.set(key, Object.assign({}, record, { ids: record.layers.map((_, i) => firstId + i) }));
    }
    return record.layers.length;
  }

  function keep(key, width, height, margin, ids, tinted) {
    if (!keepingOpen) return;
    keeping.set(key, { key, width, height, margin, ids,
      layers: ids.map((id, i) => ({ tinted: tinted[i] !== 0, image: null })) });
  }

  const pngOf = (c) => new Promise((resolve) => (c && c.toBlob ? c.toBlob(resolve, 'image/png') : resolve(null)));

  // Written only when this visit painted a sprite the last one did not keep.
  async function saveKept() {
    keepingOpen = false;
    const painted = [...keeping.values()].some((r) => r.layers.some((l) => !l.image));
    if (!version || typeof indexedDB === 'undefined' || !painted) return;
    // (Written without destructuring: Emscripten's optimiser of this file does not know it.)
    const records = await Promise.all([...keeping.values()].map(async (r) => {
      const layers = await Promise.all(r.ids.map(async (id, i) => {
        const image = r.layers[i].image || await pngOf(images.get(id));
        return image ? { tinted: r.layers[i].tinted, image } : null;
      }));
      return layers.every((l) => l) ? { key: r.key, width: r.width, height: r.height, margin: r.margin, layers } : null;
    }));
    keeping.clear();
    try {
      const db = await openDatabase();
      const store = db.transaction('sprites', 'readwrite').objectStore('sprites');
      store.clear();  // another build's sprites go
      store.put(records.filter((r) => r), version);
      db.close();
    } catch (e) {
      // Nothing kept: the next start paints them again.
    }
  }

  // For tests: what the two canvases show together, as pixels.
  function snapshot() {
    const c = document.createElement('canvas');
    c.width = under.width;
    c.height = under.height;
    const g = c.getContext('2d');
    g.drawImage(under, 0, 0);
    g.drawImage(top, 0, 0);
    return g.getImageData(0, 0, c.width, c.height).data;
  }
  // How many pixels of two snapshots differ by more than `tolerance` in a channel.
  function differing(a, b, tolerance) {
    let n = 0;
    for (let i = 0; i < a.length; i += 4) {
      if (Math.abs(a[i] - b[i]) > tolerance || Math.abs(a[i + 1] - b[i + 1]) > tolerance ||
          Math.abs(a[i + 2] - b[i + 2]) > tolerance) ++n;
    }
    return n;
  }
  let keptUsed = 0;
  const keptCount = () => keptUsed;

  return { prepare, setup, layout, upload, release, begin, end, sprite, measure, text, ready,
    kept: keptSprite, keep, snapshot, differing, keptCount };
})();
