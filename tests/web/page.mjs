// What the browser test and the benchmark share: Debian's Chromium through playwright-core,
// the built page served on 127.0.0.1, and the game's state read through the page's hook.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

import { chromium } from 'playwright-core';

import { serve } from '../../tools/serve_web.mjs';

export const kRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const kPageDir = resolve(kRoot, 'build/web');

// CHROMIUM names the browser; otherwise the one on PATH. No browser is ever downloaded.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      const path = execFileSync('which', [name], { encoding: 'utf8' }).trim();
      if (path && existsSync(path)) return path;
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its path)');
}

// The page's server and a headless Chromium with a fresh profile and no network of its own.
// `served` hears every file the server sends (see tools/serve_web.mjs).
export async function startBrowser({ served = null, folder = kPageDir } = {}) {
  const server = await serve(folder, 0, served);
  const browser = await chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    browser, url,
    async close() {
      await browser.close();
      await new Promise((done) => server.close(done));
    },
  };
}

// A phone (touch, 9:16 at two device pixels a CSS pixel) or a desktop window (mouse).
export async function newContext(browser, { touch }) {
  return browser.newContext({
    viewport: { width: 432, height: 768 }, deviceScaleFactor: 2,
    hasTouch: touch, isMobile: touch,
  });
}

export class Game {
  constructor(page) {
    this.page = page;
    this.errors = [];
    page.on('pageerror', (e) => this.errors.push(e.message));
  }

  async open(url) {
    await this.page.goto(url);
    await this.waitFor(() => this.state().then((s) => s.frames > 5), 'the first frames');
  }

  state(since = 1e9) {
    return this.page.evaluate((n) => globalThis.bpHook.state(n), since);
  }

  async log() {
    return (await this.state(0)).log;
  }

  async items(name) {
    return (await this.state()).items.filter((i) => i.name === name);
  }

  async text(name) {
    const [item] = await this.items(name);
    return item?.text;
  }

  toPage(x, y) {
    return this.page.evaluate(([px, py]) => globalThis.bpHook.toPage(px, py), [x, y]);
  }

  async waitFor(check, what, timeout = 20000) {
    const end = Date.now() + timeout;
    for (;;) {
      if (await check().catch(() => false)) return;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await new Promise((done) => setTimeout(done, 50));
    }
  }

  async waitForItem(name, timeout) {
    await this.waitFor(async () => (await this.items(name)).some((i) => i.a > 0.9), name, timeout);
    return (await this.items(name))[0];
  }

  async tap(item) {
    const [x, y] = await this.toPage(item.x, item.y);
    await this.page.touchscreen.tap(x, y);
  }

  async click(item) {
    const [x, y] = await this.toPage(item.x, item.y);
    await this.page.mouse.click(x, y);
  }

  // A finger dragged from one canvas point to another in small steps, a frame apart.
  async touchDrag(from, to) {
    const cdp = await this.page.context().newCDPSession(this.page);
    const points = await this.path(from, to);
    const touch = (type, p) => cdp.send('Input.dispatchTouchEvent',
      { type, touchPoints: p ? [{ x: p[0], y: p[1], id: 1 }] : [] });
    await touch('touchStart', points[0]);
    for (const p of points.slice(1)) {
      await touch('touchMove', p);
      await this.page.waitForTimeout(16);
    }
    await touch('touchEnd');
    await cdp.detach();
  }

  async mouseDrag(from, to) {
    const points = await this.path(from, to);
    await this.page.mouse.move(...points[0]);
    await this.page.mouse.down();
    for (const p of points.slice(1)) {
      await this.page.mouse.move(...p);
      await this.page.waitForTimeout(16);
    }
    await this.page.mouse.up();
  }

  async path(from, to, steps = 12) {
    const a = await this.toPage(from.x, from.y);
    const b = await this.toPage(to.x, to.y);
    return Array.from({ length: steps + 1 },
      (_, k) => [a[0] + (b[0] - a[0]) * k / steps, a[1] + (b[1] - a[1]) * k / steps]);
  }
}

// Presses play once it unlocks, closes the interstitial that may open the round (it may come
// a moment after the deal), and waits for the tray's pieces with nothing over them.
export async function startRound(game, press) {
  await game.waitFor(async () => (await game.items('PlayButton')).some((i) => !i.dimmed), 'play');
  await press((await game.items('PlayButton'))[0]);
  const end = Date.now() + 25000;
  let clearSince = null;
  for (;;) {
    if (Date.now() > end) {
      const st = await game.state();
      assert.fail(`the round starts: ${[...new Set(st.items.map((i) => i.name))].join(',')}; log: ${(await game.log()).slice(-8).join(' / ')}`);
    }
    const adShown = (await game.items('HouseAd')).some((i) => i.a > 0);
    const close = (await game.items('Close')).filter((i) => !i.dimmed && i.a > 0.9).pop();  // the topmost
    if (adShown && close) await press(close);  // a dimmed Close still counts down
    const ready = !adShown && (await trayPieces(game)).length > 0;
    clearSince = ready ? clearSince ?? Date.now() : null;
    if (clearSince && Date.now() - clearSince > 1500) return;
    await game.page.waitForTimeout(100);
  }
}

export async function trayPieces(game) {
  return (await game.state()).items.filter((i) => /^Shap \d+$/.test(i.name))
    .sort((p, q) => p.x - q.x);
}

export async function shownScore(game) {
  // The HUD counts up to the score a point a frame: read it once it stands still.
  let last = null;
  for (;;) {
    const now = await game.text('Score');
    if (now === last) return Number(now);
    last = now;
    await game.page.waitForTimeout(300);
  }
}

export async function boardArea(game) {
  const cells = await game.items('cell');
  assert.equal(cells.length, 64, "the board's 8 x 8 cells are drawn");
  const xs = cells.map((c) => c.x);
  const ys = cells.map((c) => c.y);
  return {
    x: (Math.min(...xs) + Math.max(...xs)) / 2, y: (Math.min(...ys) + Math.max(...ys)) / 2,
    w: Math.max(...xs) - Math.min(...xs) + cells[0].w, h: Math.max(...ys) - Math.min(...ys) + cells[0].h,
  };
}

// Drags tray pieces onto free places until one is placed (the score rises).
export async function placeAPiece(game, drag) {
  const board = await boardArea(game);
  const before = await shownScore(game);
  const targets = [[0, -0.25], [-0.25, 0.2], [0.25, 0.2], [0, 0.3], [-0.3, -0.3], [0.3, -0.3],
    [-0.3, 0], [0.3, 0], [0, 0], [-0.3, 0.35], [0.3, 0.35], [0, -0.38]];
  for (const [dx, dy] of targets) {
    for (const piece of await trayPieces(game)) {
      await drag(piece, { x: board.x + dx * board.w, y: board.y + dy * board.h });
      await game.page.waitForTimeout(400);
      if (await shownScore(game) > before) return;
    }
  }
  assert.fail(`no drag placed a piece; the log ends: ${(await game.log()).slice(-8).join(' / ')}`);
}

// Width, height and how many distinct colours a PNG's pixels hold (8-bit RGB or RGBA).
export function describePng(png) {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const [depth, type] = [png[24], png[25]];
  if (depth !== 8 || (type !== 2 && type !== 6)) throw new Error(`PNG type ${type}/${depth}`);
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const data = inflateSync(Buffer.concat(chunks));
  const bpp = type === 6 ? 4 : 3;
  const stride = width * bpp;
  const rows = [];
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = data[y * (stride + 1)];
    const row = Buffer.from(data.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const left = i >= bpp ? row[i - bpp] : 0;
      const up = previous[i];
      const corner = i >= bpp ? previous[i - bpp] : 0;
      let add = 0;
      if (filter === 1) add = left;
      else if (filter === 2) add = up;
      else if (filter === 3) add = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        add = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      row[i] = (row[i] + add) & 0xff;
    }
    rows.push(row);
    previous = row;
  }
  const colours = new Set();
  for (const row of rows) {
    for (let i = 0; i < stride; i += bpp) colours.add((row[i] << 16) | (row[i + 1] << 8) | row[i + 2]);
  }
  return { width, height, colours: colours.size };
}
