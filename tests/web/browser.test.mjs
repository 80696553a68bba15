// The page in Debian's Chromium: the start screen, a round dragged with a finger and with the
// mouse, a whole round played with the keys, the round surviving a reload, the page loading and playing offline, the stored score
// (decrypted here with Node's own AES) matching the score shown, a screenshot at 9:16, and the
// store page opening in a new tab. The game is read through the page's hook, not its pixels.
import assert from 'node:assert/strict';
import { createDecipheriv } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  Game, boardArea, describePng, kRoot, newContext, placeAPiece, shownScore, startBrowser,
  startRound,
} from './page.mjs';

const kScoreKey = JSON.parse(readFileSync(resolve(kRoot, 'build/web-obj/score-key.json'), 'utf8'));

function decryptScore(base64) {
  const decipher = createDecipheriv('aes-128-cbc', Buffer.from(kScoreKey.key, 'hex'),
    Buffer.from(kScoreKey.iv, 'hex'));
  return Number(Buffer.concat([decipher.update(base64, 'base64'), decipher.final()]).toString());
}

// Headless Chromium lets any page play sound; a phone's browser starts it only from a gesture,
// and some not from a touch's start: the page's audio is held to that here.
function phoneAudioPolicy() {
  const Native = globalThis.AudioContext;
  globalThis.AudioContext = class extends Native {
    constructor(...args) {
      super(...args);
      super.suspend();
    }
    resume() {
      const allowed = navigator.userActivation.isActive && globalThis.event?.type !== 'touchstart';
      return allowed ? super.resume() : Promise.resolve();  // refused: it stays suspended
    }
  };
}

// The piece lifted by the keys: the one drawn at full size (pieces rest at 0.4).
async function liftedPiece(game) {
  return (await game.state()).items.find((i) => /^Shap \d+$/.test(i.name) && i.w > 500);
}

// A key pressed, and the frames that carry it out drawn, up to where the pieces stand still:
// a lifted piece grows to full size and a parked one shrinks over some frames, and what it
// is part way is no answer.
async function pressKey(game, key) {
  const { frames } = await game.state();
  await game.page.keyboard.press(key);
  await game.waitFor(async () => (await game.state()).frames >= frames + 3, `the frames after ${key}`);
  const pieces = async () => {
    const st = await game.state();
    return { frames: st.frames, resting: st.resting, at: st.items.filter((i) => /^Shap \d+$/.test(i.name)) };
  };
  const same = (p, q) => p.length === q.length && p.every((i, k) =>
    i.name === q[k].name && Math.abs(i.x - q[k].x) + Math.abs(i.y - q[k].y) + Math.abs(i.w - q[k].w) < 1);
  let last = await pieces();
  await game.waitFor(async () => {
    const now = await pieces();
    if (now.resting) return true;  // the picture has stood still a while
    if (now.frames < last.frames + 2) return false;
    const still = same(last.at, now.at);
    last = now;
    return still;
  }, `the pieces to stand still after ${key}`);
}

// An ad that came up in front (an ad break during the round) is sat out and closed.
async function closeAnAd(game) {
  const shown = async () => (await game.items('HouseAd')).some((i) => i.a > 0);
  if (!await shown()) return false;
  const close = async () => (await game.items('Close')).filter((i) => !i.dimmed && i.a > 0.9).pop();
  await game.waitFor(async () => !!await close(), 'the ad to let itself be closed');
  await game.click(await close());
  await game.waitFor(async () => !await shown(), 'the ad closed');
  return true;
}

async function storedPrefs(game) {
  const text = await game.page.evaluate(() => localStorage.getItem('blockpuzzle/prefs.json'));
  assert.ok(text, 'the preferences are in localStorage');
  return JSON.parse(text);
}

// What the board shows over its empty cells: each placed block, by name and place.
async function blocksShown(game) {
  const board = await boardArea(game);
  const inside = (i) => Math.abs(i.x - board.x) < board.w / 2 && Math.abs(i.y - board.y) < board.h / 2;
  return (await game.state()).items
    .filter((i) => i.a > 0 && inside(i) && !['cell', 'Back', 'Frame'].includes(i.name))
    .map((i) => `${i.name} ${i.sprite} ${Math.round(i.x)},${Math.round(i.y)}`).sort();
}

// The whole suite's limit: about two minutes here, more on two slower cores.
describe('the page in Chromium', { timeout: 600000 }, () => {
  let session;
  before(async () => { session = await startBrowser(); });
  after(async () => { await session?.close(); });

  test('a phone plays a round by touch and the mouse, keeps it over a reload and offline', async () => {
    const context = await newContext(session.browser, { touch: true });
    await context.addInitScript(phoneAudioPolicy);
    const game = new Game(await context.newPage());
    await game.open(session.url + '?seed=7');
    assert.equal(await game.text('Title'), 'BLOCK PUZZLE', 'the start screen');
    assert.equal((await game.state()).audio, 'suspended', 'no sound before the first touch');
    await startRound(game, (item) => game.tap(item));
    assert.equal((await game.state()).audio, 'running', 'the first touch starts the sound');

    await placeAPiece(game, (from, to) => game.touchDrag(from, to));
    const afterTouch = await shownScore(game);
    await placeAPiece(game, (from, to) => game.mouseDrag(from, to));
    const score = await shownScore(game);
    assert.ok(score > afterTouch, `the mouse's piece scores too (${afterTouch} -> ${score})`);
    assert.deepEqual(await game.page.evaluate(() => ({
      x: scrollX, y: scrollY, zoom: visualViewport.scale, selected: String(getSelection()),
    })), { x: 0, y: 0, zoom: 1, selected: '' }, 'the drags neither scroll, zoom nor select');

    // Hiding the page is a focus loss: the game saves at once, as a window losing focus does
    // (what is stored is what the game holds, with no write delay to wait for).
    await game.page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { value: true, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    const [stored, held] = [await storedPrefs(game), (await game.state()).prefs];
    assert.deepEqual(stored, held, 'the store is written when the page is hidden');
    await game.page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { value: false, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    assert.equal(decryptScore(stored.Score.text), score, 'the stored score is the one shown');
    const board = stored.BoardState.text;
    assert.match(board, /1/, 'the board is stored');
    const blocks = await blocksShown(game);
    assert.ok(blocks.length >= 2, `the placed blocks are on the board (${blocks.length})`);

    const shot = describePng(await game.page.screenshot());
    assert.equal(shot.width * 16, shot.height * 9, `9:16 (${shot.width} x ${shot.height})`);
    assert.ok(shot.colours > 200, `real content (${shot.colours} colours)`);

    await game.page.reload();
    await game.waitFor(() => game.state().then((s) => s.frames > 5), 'the reloaded page');
    await startRound(game, (item) => game.tap(item));
    assert.equal(await shownScore(game), score, 'the score comes back');
    assert.deepEqual(await blocksShown(game), blocks, 'the board comes back');
    assert.equal((await storedPrefs(game)).BoardState.text, board, 'and is stored the same');

    await game.page.evaluate(() => navigator.serviceWorker.ready);
    await game.waitFor(() => game.page.evaluate(() => !!navigator.serviceWorker.controller),
      'the service worker');
    await context.setOffline(true);
    await game.page.reload();
    await game.waitFor(() => game.state().then((s) => s.frames > 5), 'the page offline');
    await startRound(game, (item) => game.tap(item));
    await placeAPiece(game, (from, to) => game.touchDrag(from, to));
    assert.deepEqual(game.errors, []);
    await context.close();
  });

  test('a whole round is played with the keys, as the help line says', async () => {
    const context = await newContext(session.browser, { touch: false });
    const game = new Game(await context.newPage());
    await game.open(session.url + '?seed=9');
    await startRound(game, (item) => game.click(item));
    const gameOver = async () =>
      (await game.items('Title')).some((i) => i.text === 'GAME OVER' && i.a > 0.9);

    // An arrow moves the lifted piece a cell; Escape puts it back, and opens nothing.
    await pressKey(game, '1');
    assert.ok(await liftedPiece(game), 'the 1 key lifts the first piece');
    assert.match(await game.text('KeysHelp'), /1 2 3 pick/, 'the help line comes with the first key');
    const cell = (await game.items('cell'))[0].w;
    const before = await liftedPiece(game);
    await pressKey(game, before.x < (await boardArea(game)).x ? 'ArrowRight' : 'ArrowLeft');
    assert.ok(Math.abs(Math.abs((await liftedPiece(game)).x - before.x) - cell) < 2, 'by one cell');
    await pressKey(game, 'Escape');
    assert.equal(await liftedPiece(game), undefined, 'Escape puts it back');
    assert.equal((await game.items('Settings')).some((i) => i.a > 0), false, 'and opens nothing');

    // Each piece in turn, lifted and dropped where it first shows (it fits there when it fits
    // anywhere as it lies), or parked, until no piece fits and the round ends.
    let drops = 0;
    for (let tries = 0; tries < 400 && !await gameOver(); ++tries) {
      if (await closeAnAd(game)) continue;
      const score = (await game.state()).prefs.Score?.text;
      await pressKey(game, ['1', '2', '3', 's'][tries % 4]);
      if (!await liftedPiece(game)) continue;
      await pressKey(game, tries % 2 ? 'Enter' : ' ');
      if (await liftedPiece(game)) await pressKey(game, 'p');  // it fits nowhere as it lies
      if (await liftedPiece(game)) await pressKey(game, 'Escape');  // the slot is taken
      if ((await game.state()).prefs.Score?.text !== score) ++drops;
    }
    assert.ok(await gameOver(), `the round ends (${drops} drops); the log ends: ${(await game.log()).slice(-6).join(' / ')}`);
    assert.ok(drops >= 8, `a round of drops (${drops})`);
    assert.ok(await shownScore(game) >= drops, 'each drop scores');
    assert.deepEqual(game.errors, []);
    await context.close();
  });

  test('a full storage is said and tried again while the round goes on, never a crash', async () => {
    const context = await newContext(session.browser, { touch: false });
    const game = new Game(await context.newPage());
    await game.open(session.url + '?seed=5');
    await startRound(game, (item) => game.click(item));
    // Everything the origin may keep is taken, down to a few characters.
    const filler = await game.page.evaluate(() => {
      let n = 0;
      for (let size = 1 << 20; size >= 8; size >>= 1) {
        for (;;) {
          try { localStorage.setItem('filler-' + n, 'x'.repeat(size)); ++n; } catch { break; }
        }
      }
      return n;
    });
    const since = (await game.state()).logSize;
    await placeAPiece(game, (from, to) => game.mouseDrag(from, to));
    await game.waitFor(async () => (await game.state(since)).log.some((l) =>
      l.startsWith('warning Cannot write preferences: the browser refused')), 'the refused write');
    await placeAPiece(game, (from, to) => game.mouseDrag(from, to));
    const score = await shownScore(game);
    assert.notEqual(decryptScore((await storedPrefs(game)).Score.text), score, 'not stored yet');

    await game.page.evaluate((n) => { for (let i = 0; i < n; ++i) localStorage.removeItem('filler-' + i); }, filler);
    await game.waitFor(async () => (await game.state(since)).log.includes(
      'info Preferences written to localStorage[blockpuzzle/prefs.json]'), 'the write tried again', 90000);
    assert.equal(decryptScore((await storedPrefs(game)).Score.text), score, 'the score is stored');
    assert.deepEqual(game.errors, []);
    await context.close();
  });

  test('Escape and the back key go back as on the desktop, and out of the page from the start', async () => {
    const context = await newContext(session.browser, { touch: true });
    const game = new Game(await context.newPage());
    const settingsShown = async () => (await game.items('Settings')).some((i) => i.a > 0);
    await game.page.goto(session.url + 'DejaVu-LICENSE.txt');
    await game.open(session.url + '?seed=3');
    // Turned on its side, the page lays the canvas out again, sharp, and taps land on what is
    // drawn there: the round is started in landscape.
    await game.page.setViewportSize({ width: 768, height: 432 });
    await game.waitFor(async () => (await game.state()).mapping.x > 100, 'the landscape letterbox');
    assert.deepEqual(await game.page.evaluate(() => { const c = document.getElementById('canvas'); return [c.width, c.height]; }), [1536, 864],
      'two device pixels a CSS pixel');
    await startRound(game, (item) => game.tap(item));
    await game.page.setViewportSize({ width: 432, height: 768 });
    await game.page.goBack();
    await game.waitFor(settingsShown, 'the settings opened by the back key');
    await game.page.keyboard.press('Escape');
    await game.waitFor(async () => !await settingsShown(), 'the settings closed by Escape');
    await game.page.keyboard.press('Escape');
    await game.waitFor(settingsShown, 'the settings opened by Escape');
    await game.page.goBack();
    await game.waitFor(async () => !await settingsShown(), 'the settings closed by the back key');
    assert.match(game.page.url(), /\?seed=3$/, 'the page stays while the game takes the key');

    const start = new Game(await context.newPage());
    await start.page.goto(session.url + 'DejaVu-LICENSE.txt');
    await start.open(session.url);
    await start.tap((await start.items('Title'))[0]);
    await start.page.goBack();
    await start.page.waitForURL(/DejaVu-LICENSE\.txt$/);
    assert.deepEqual([...game.errors, ...start.errors], []);
    await context.close();
  });

  test('the rating prompt opens the store page in a new tab', async () => {
    const context = await newContext(session.browser, { touch: false });
    // Never out to the store's host: the new tab gets a stand-in answer.
    await context.route(/^https:\/\//, (route) => route.fulfill({ body: 'store page' }));
    const game = new Game(await context.newPage());
    // A point short of level 2's end on the embedded leaderboard: any piece ends it (a piece
    // scores a point a block, and some have one block).
    await game.page.goto(session.url + 'DejaVu-LICENSE.txt');
    await game.page.evaluate(() => localStorage.setItem('blockpuzzle/leaderboard.json', JSON.stringify({
      version: 1, playerId: 'player-00000000000000aa',
      environments: { production: { scores: { 'player-00000000000000aa': 6499 } } },
    })));
    await game.open(session.url);
    await startRound(game, (item) => game.click(item));
    await placeAPiece(game, (from, to) => game.mouseDrag(from, to));
    const card = await game.waitForItem('Congrats', 20000).catch(() => null);
    assert.ok(card, `the level ends; the log ends: ${(await game.log()).slice(-12).join(' / ')}`);
    const closeCongrats = (await game.items('Close')).filter((i) => !i.dimmed).pop();
    await game.click(closeCongrats);
    const rate = await game.waitForItem('Rate', 10000);
    const opened = context.waitForEvent('page');
    await game.click(rate);
    const store = await opened;
    await store.waitForURL(/\/store\/apps\/details\?id=com\.blockpuzzle\.game$/);
    assert.equal(await store.evaluate(() => window.opener), null, 'no way back to the game');
    assert.ok((await game.log()).some((line) => line.startsWith('info OpenURL https://')));
    assert.deepEqual(game.errors, []);
    await context.close();
  });
});
