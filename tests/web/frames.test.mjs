// The page's frames and versions in Chromium: the kept frame looks as the frame drawn whole,
// a page whose picture stands still rests and wakes at a touch, the next start takes the
// sprites kept from this one, and a new build reaches a returning player after a reload.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Game, kPageDir, kRoot, newContext, startBrowser, startRound, trayPieces } from './page.mjs';

// The share of a frame's pixels allowed to differ: two layers laid together round a few
// semi-transparent edge pixels by more than the tolerance.
const kMostDiffering = 0.001;

describe('the page\'s frames in Chromium', { timeout: 300000 }, () => {
  let session;
  before(async () => { session = await startBrowser(); });
  after(async () => { await session?.close(); });

  test('the kept frame looks as the frame drawn whole, all through a round', async () => {
    const context = await newContext(session.browser, { touch: true });
    const game = new Game(await context.newPage());
    await game.open(session.url + '?seed=3&autoplay=1');
    const pixels = await game.page.evaluate(() => {
      const c = document.getElementById('canvas');
      return c.width * c.height;
    });
    let moved = 0;
    for (let check = 0; check < 12; ++check) {
      await game.page.waitForTimeout(350);
      const [differing, state] = await game.page.evaluate(() =>
        [globalThis.bpHook.keptDifference(8), globalThis.bpHook.state(1e9)]);
      assert.ok(differing <= kMostDiffering * pixels,
        `check ${check}: ${differing} of ${pixels} pixels differ from the frame drawn whole`);
      moved += state.items.some((i) => /^Shap \d+$/.test(i.name)) ? 1 : 0;
    }
    assert.ok(moved >= 6, 'the checks saw the round in play');
    assert.deepEqual(game.errors, []);
    await context.close();
  });

  test('a still start screen rests, wakes at a touch, and the next start reuses its sprites', async () => {
    const context = await newContext(session.browser, { touch: true });
    const game = new Game(await context.newPage());
    await game.open(session.url + '?seed=4');
    await game.waitFor(async () => (await game.state()).resting, 'the page to rest');
    const rested = await game.state();
    await game.page.waitForTimeout(2000);
    const later = await game.state();
    assert.equal(later.framesDrawn, rested.framesDrawn, 'nothing drawn while nothing changes');
    const beats = later.frames - rested.frames;
    assert.ok(beats >= 3 && beats <= 14, `${beats} steps in 2 s of rest (a beat every 250 ms)`);
    assert.ok(later.resting);
    // A press wakes it at once: frames come at the animation's pace again.
    const play = (await game.items('PlayButton'))[0];
    const [x, y] = await game.toPage(play.x, play.y);
    await game.page.touchscreen.tap(x, y);
    await game.waitFor(async () => !(await game.state()).resting, 'the page to wake');
    await game.waitFor(async () => (await game.state()).framesDrawn > later.framesDrawn, 'a drawn frame');

    // The sprites of the start screen are kept once the first seconds are over: the next start
    // draws them without painting, and its picture is the same.
    const fresh = await newContext(session.browser, { touch: true });
    const first = new Game(await fresh.newPage());
    await first.open(session.url + '?seed=5');
    await first.waitFor(async () => (await first.state()).resting, 'the first start to rest');
    await first.page.waitForTimeout(4500);  // past the keeping time
    const painted = await first.page.screenshot();
    await first.page.reload();
    await first.waitFor(() => first.state().then((s) => s.frames > 5), 'the second start');
    assert.ok(await first.page.evaluate(() => globalThis.bpHook.keptSprites()) > 0,
      'sprites taken from the last start');
    await first.waitFor(async () => (await first.state()).resting, 'the second start to rest');
    assert.ok((await first.page.screenshot()).equals(painted), 'the same start screen');

    // A kept image that does not decode counts as nothing kept: the start paints its sprites.
    await first.page.evaluate(() => new Promise((done, fail) => {
      const open = indexedDB.open('bp-sprites', 1);
      open.onerror = () => fail(open.error);
      open.onsuccess = () => {
        const version = document.querySelector('meta[name="bp-version"]').content;
        const store = open.result.transaction('sprites', 'readwrite').objectStore('sprites');
        const get = store.get(version);
        get.onsuccess = () => {
          const records = get.result;
          records[0].layers[0].image = new Blob(['not a picture'], { type: 'image/png' });
          store.put(records, version).onsuccess = () => { open.result.close(); done(); };
        };
      };
    }));
    await first.page.reload();
    await first.waitFor(() => first.state().then((s) => s.frames > 5), 'the start after the damage');
    assert.equal(await first.page.evaluate(() => globalThis.bpHook.keptSprites()), 0,
      'nothing taken from a damaged record');
    await first.waitFor(async () => (await first.state()).resting, 'the third start to rest');
    assert.ok((await first.page.screenshot()).equals(painted), 'the same start screen, painted');
    assert.deepEqual([...game.errors, ...first.errors], []);
    await fresh.close();
    await context.close();
  });
});

describe('the page on a tall phone in Chromium', { timeout: 300000 }, () => {
  let session;
  before(async () => { session = await startBrowser(); });
  after(async () => { await session?.close(); });

  test('the layout fills a 20:9 screen, every button takes a 48-pixel finger, the head is whole', async () => {
    const context = await session.browser.newContext({ viewport: { width: 412, height: 915 },
      deviceScaleFactor: 2.625, hasTouch: true, isMobile: true });
    const game = new Game(await context.newPage());
    await game.open(session.url + '?seed=7');
    const { mapping } = await game.state();
    assert.ok(Math.abs(mapping.x) < 0.5 && Math.abs(mapping.y) < 0.5, 'no bars');
    assert.ok(Math.abs(mapping.height - 1080 * 915 / 412) < 1, `a canvas ${mapping.height} high`);
    const small = async (where) => {
      const { pressables } = await game.state();
      assert.ok(pressables.length > 0, `buttons on ${where}`);
      return pressables.filter((p) => p.w < 48 || p.h < 48).map((p) => `${p.name} ${p.w.toFixed(0)}x${p.h.toFixed(0)}`);
    };
    assert.deepEqual(await small('the start screen'), []);
    await startRound(game, (item) => game.tap(item));
    assert.deepEqual(await small('the round'), []);
    // The round's parts reach the screen's edges: the top bar at the top, the tray at the bottom.
    const [gear] = await game.items('SettingsButton');
    const [, gearY] = await game.toPage(gear.x, gear.y);
    assert.ok(gearY < 60, `the settings button ${gearY.toFixed(0)} px from the top`);
    const pieces = await trayPieces(game);
    const [, trayY] = await game.toPage(pieces[0].x, pieces[0].y);
    assert.ok(trayY > 915 - 200, `the tray ${(915 - trayY).toFixed(0)} px from the bottom`);
    await game.tap(gear);
    await game.waitFor(async () => (await game.items('Home')).some((i) => i.a > 0.9) ||
      (await game.state()).pressables.length > 6, 'the settings panel');
    assert.deepEqual(await small('the settings panel'), []);

    // The page's head and its manifest, as a phone installs it.
    const head = await game.page.evaluate(async () => {
      const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
      return {
        description: document.querySelector('meta[name=description]')?.content || '',
        appleIcon: document.querySelector('link[rel=apple-touch-icon]')?.href || '',
        manifest,
      };
    });
    assert.ok(head.description.length > 20);
    assert.match(head.appleIcon, /apple-touch-icon\.png$/);
    assert.equal(head.manifest.id, './');
    const maskable = head.manifest.icons.filter((i) => i.purpose === 'maskable');
    const plain = head.manifest.icons.filter((i) => i.purpose === 'any');
    assert.equal(maskable.length, 1);
    assert.ok(plain.length >= 1 && plain.every((i) => i.src !== maskable[0].src), 'a separate maskable icon');
    for (const icon of [...head.manifest.icons, { src: 'apple-touch-icon.png' }]) {
      const type = await game.page.evaluate(async (src) =>
        (await fetch(src)).headers.get('content-type'), icon.src);
      assert.equal(type, 'image/png', icon.src);
    }
    assert.deepEqual(game.errors, []);
    await context.close();
  });
});

// The page folder built again, as a new version: the same files with another label, run through
// the build's own last step (the version and the worker's list), reusing the first build's
// objects.
function buildSecondVersion(into) {
  cpSync(kPageDir, into, { recursive: true });
  execFileSync('cmake', [`-DDIR=${into}`, `-DSOURCE=${resolve(kRoot, 'src/platform/web/page')}`,
    '-DLABEL=second', '-P', resolve(kRoot, 'cmake/WebServiceWorker.cmake')]);
}

const label = (page) => page.evaluate(() => document.querySelector('meta[name="bp-label"]').content);
const cacheNames = (page) => page.evaluate(() => caches.keys());

describe('a new build in Chromium', { timeout: 300000 }, () => {
  const work = mkdtempSync(join(tmpdir(), 'bp-versions-'));
  let folder = kPageDir;
  const fetched = [];  // [path, request headers] since the new version was put in place
  let session;
  before(async () => {
    buildSecondVersion(join(work, 'second'));
    session = await startBrowser({ folder: () => folder,
      served: (path, size, request) => fetched.push([path, request.headers]) });
  });
  after(async () => {
    await session?.close();
    rmSync(work, { recursive: true, force: true });
  });

  test('reaches a returning player after a reload, fetched whole past the HTTP cache', async () => {
    const context = await newContext(session.browser, { touch: true });
    const game = new Game(await context.newPage());
    await game.open(session.url + '?seed=6');
    await game.page.evaluate(() => navigator.serviceWorker.ready);
    await game.page.reload();  // now from the worker's copy
    await game.open(session.url + '?seed=6');
    assert.equal(await label(game.page), '');
    const [oldCache] = await cacheNames(game.page);

    // The new build goes up; the player comes back to the page (shown again: it checks).
    folder = join(work, 'second');
    fetched.length = 0;
    await game.page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await game.waitFor(() => game.page.evaluate(async () =>
      !!(await navigator.serviceWorker.getRegistration()).waiting), 'the new version to be fetched');
    const newFiles = readdirSync(folder).filter((f) =>
      !['icon-512.png', 'icon-maskable-512.png', 'apple-touch-icon.png', 'sw.js'].includes(f));
    for (const file of newFiles) {
      const asked = fetched.filter(([path]) => path === file);
      assert.ok(asked.length > 0, `${file} fetched`);
      assert.ok(asked.every(([, h]) => /no-cache/.test(h['cache-control'] || h.pragma || '')),
        `${file} fetched past the HTTP cache`);
    }
    // The old version stays whole while the new one waits; the game plays on in it.
    const names = await cacheNames(game.page);
    assert.equal(names.length, 2);
    assert.ok(names.includes(oldCache));
    const oldFiles = await game.page.evaluate(async (n) => (await (await caches.open(n)).keys()).length, oldCache);
    assert.equal(oldFiles, newFiles.length + 1, 'every file of the old version, and its "./"');
    assert.equal(await label(game.page), '');

    // The next start takes the new version.
    await game.page.reload();
    await game.waitFor(async () => await label(game.page) === 'second', 'the second version', 30000);
    await game.waitFor(() => game.state().then((s) => s.frames > 5), 'the second version to run');
    assert.deepEqual(await cacheNames(game.page), [names.find((n) => n !== oldCache)]);
    assert.deepEqual(game.errors, []);
    await context.close();
  });
});
