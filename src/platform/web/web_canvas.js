// The page's side of the web backend: the canvas and its layout, sprite images and their
// tinted copies, text in the game's font. The C++ side (WebRenderer, WebInput) calls these
// through EM_JS; nothing here knows the game.
globalThis.bpCanvas = (() => {
  const kFont = 'BP DejaVu Sans';
  const kLineSkip = 1.164;   // DejaVu Sans: ascent + descent, in ems (as SDL_ttf spaces lines)
  const kMaxTints = 600;     // tinted copies kept before the cache starts over

  let canvas = null;
  let ctx = null;
  const images = new Map();  // image id -> canvas holding the painted layer
  let tints = new Map();     // "id|r|g|b" -> tinted copy

  function setup(selector) {
    canvas = document.querySelector(selector);
    ctx = canvas.getContext('2d', { alpha: false });
    layout();
  }

  // Sizes the canvas's backing store to the window in device pixels (sharp on high-density
  // screens). Answers [pixel width, pixel height, CSS width, CSS height].
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const cssW = Math.max(1, window.innerWidth);
    const cssH = Math.max(1, window.innerHeight);
    const w = Math.max(1, Math.round(cssW * dpr));
    const h = Math.max(1, Math.round(cssH * dpr));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    canvas.style.width = cssW + 'px';
    canvas.style.height = cssH + 'px';
    return [w, h, cssW, cssH];
  }

  function upload(id, rgba, width, height) {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
    images.set(id, c);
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

  // The letterbox (a deeper shade), the canvas's colour, and the clip to its area.
  function begin(r, g, b, x, y, w, h) {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.fillStyle = 'rgb(' + Math.round(r * 0.55) + ',' + Math.round(g * 0.55) + ',' +
        Math.round(b * 0.55) + ')';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    ctx.fillRect(x, y, w, h);
    ctx.save();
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

  // Text lines centred on (cx, cy); the block of lines sits left, centred or right in a box
  // `boxW` wide, and each line within the block the same way (align -1, 0, 1).
  function text(content, px, bold, align, cx, cy, boxW, degrees, r, g, b, a) {
    const lines = content.split('\n');
    ctx.save();
    ctx.font = (bold ? 'bold ' : '') + px + 'px "' + kFont + '"';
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

  return { setup, layout, upload, release, begin, end, sprite, text };
})();
