// The leaderboard screen and the name field in Debian's Chromium on a phone-sized page with
// touch, against a leaderboard server of the test's own (boards_server.mjs) on another
// origin: the trophy opens the day's board, a finger scrolls it while the player's row far
// below stays pinned, the tabs switch boards, the wheel scrolls it on a desktop page; the
// name field is a real input element over the canvas that the page's keyboard types into,
// and what it keeps reaches the server. Screenshots go to build/shots/web/.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Game, describePng, kRoot, newContext, startBrowser, startRound } from './page.mjs';
import { players, startBoardsServer } from './boards_server.mjs';

const kShots = resolve(kRoot, 'build/shots/web');

// The ranks of the rows wholly in view, top down (canvas y grows upwards).
async function ranksInView(game) {
  return (await game.items('Rank')).filter((i) => i.a > 0.99 && i.text)
    .sort((a, b) => b.y - a.y).map((i) => Number(i.text.replace(/,/g, '')));
}

async function frameAfter(game, frames = 3) {
  const { frames: now } = await game.state();
  await game.waitFor(async () => (await game.state()).frames >= now + frames, 'the next frames');
}

describe('the leaderboard screen and the name field on a phone', { timeout: 240000 }, () => {
  let session;
  let server;
  before(async () => {
    mkdirSync(kShots, { recursive: true });
    session = await startBrowser();
    server = await startBoardsServer({
      boards: { daily: players(400), weekly: players(30, 90000), best: [] },
    });
    server.table.placeNext({ daily: 250 });
  });
  after(async () => {
    await session?.close();
    await server?.close();
  });

  test('a finger opens the boards, scrolls them, and the player stays in sight', async () => {
    const context = await newContext(session.browser, { touch: true });
    const game = new Game(await context.newPage());
    await game.open(`${session.url}?seed=5&leaderboard=${encodeURIComponent(server.url)}`);
    await game.tap(await game.waitForItem('BoardsButton'));
    await game.waitFor(async () => (await ranksInView(game))[0] === 1, 'the top of the day\'s board');
    assert.equal(await game.text('MyRank'), '250', 'the player\'s row, pinned');
    assert.equal(await game.text('Period'), '25 December 2026 (UTC)');
    await frameAfter(game, 15);
    await game.page.screenshot({ path: resolve(kShots, 'leaderboard_phone.png') });
    const shot = describePng(readFileSync(resolve(kShots, 'leaderboard_phone.png')));
    assert.equal(shot.width * 16, shot.height * 9);

    const [list] = await game.items('Rows');
    for (let k = 0; k < 3; ++k) {
      await game.touchDrag({ x: list.x, y: list.y - 300 }, { x: list.x, y: list.y + 300 });
    }
    await game.waitFor(async () => (await ranksInView(game))[0] > 20, 'the list scrolled up');
    assert.equal(await game.text('MyRank'), '250', 'still pinned while scrolling');
    assert.deepEqual(game.errors, []);

    await game.tap((await game.items('TabTHIS WEEK'))[0]);
    await game.waitFor(async () => await game.text('Players') === '30 players', 'the week\'s board');
    assert.equal((await game.items('Score')).find((i) => i.text === '90,000')?.a > 0.9, true);
    assert.equal(await game.text('MyScore'), 'no round yet', 'the player is not on it');
    await game.tap((await game.items('TabALL TIME'))[0]);
    await game.waitFor(async () => (await game.items('Headline'))
      .some((i) => i.text === 'Nobody is on this board yet' && i.a > 0.9), 'the empty board');
    assert.deepEqual(server.table.reads.filter((b) => /^daily( around 5)?$/.test(b)).sort(),
      ['daily', 'daily around 5'], 'the day\'s board: its top and the player\'s neighbourhood, once');

    await game.page.keyboard.press('Escape');
    await game.waitFor(async () => (await game.items('Title')).every((i) => i.text !== 'LEADERBOARD'),
      'the screen closed');
    await context.close();
  });

  test('the wheel scrolls the list on a desktop page', async () => {
    const context = await newContext(session.browser, { touch: false });
    const game = new Game(await context.newPage());
    await game.open(`${session.url}?seed=6&leaderboard=${encodeURIComponent(server.url)}`);
    await game.click(await game.waitForItem('BoardsButton'));
    await game.waitFor(async () => (await ranksInView(game))[0] === 1, 'the top of the board');
    const [list] = await game.items('Rows');
    const [x, y] = await game.toPage(list.x, list.y);
    await game.page.mouse.move(x, y);
    await game.page.mouse.wheel(0, 400);  // a few notches towards the end
    await game.waitFor(async () => (await ranksInView(game))[0] > 2, 'the list scrolled down');
    await game.page.mouse.wheel(0, -2000);
    await game.waitFor(async () => (await ranksInView(game))[0] === 1, 'back at the top');
    await context.close();
  });

  test('the name field takes the page\'s own keyboard', async () => {
    const context = await newContext(session.browser, { touch: true });
    const page = await context.newPage();
    const game = new Game(page);
    await game.open(`${session.url}?seed=7&leaderboard=${encodeURIComponent(server.url)}`);
    await startRound(game, (item) => game.tap(item));
    await game.tap((await game.items('SettingsButton'))[0]);
    const field = await game.waitForItem('PlayerName');
    // A phone's browser opens its keyboard only for a focus given within the tap's own
    // handlers: the element is focused before the tap's events have returned.
    const [fx, fy] = await game.toPage(field.x, field.y);
    const focusedInTap = await page.evaluate(([x, y]) => {
      const target = document.elementFromPoint(x, y);
      const finger = new Touch({ identifier: 3, target, clientX: x, clientY: y });
      const send = (type, touches) => target.dispatchEvent(new TouchEvent(type, {
        touches, targetTouches: touches, changedTouches: [finger], bubbles: true, cancelable: true,
      }));
      send('touchstart', [finger]);
      send('touchend', []);
      return document.activeElement?.id;
    }, [fx, fy]);
    assert.equal(focusedInTap, 'bp-text', 'focused within the tap');
    const input = page.locator('#bp-text');
    await input.waitFor({ state: 'visible' });
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'bp-text', 'focused');
    // Over the field: its box is the field's, in the page's pixels.
    const box = await input.boundingBox();
    const [cx, cy] = await game.toPage(field.x, field.y);
    assert.ok(Math.abs(box.x + box.width / 2 - cx) < 2 && Math.abs(box.y + box.height / 2 - cy) < 2,
      `the element lies over the field: ${JSON.stringify(box)} about ${cx}, ${cy}`);

    await page.keyboard.type('Ann!');
    await page.keyboard.press('Enter');
    await game.waitFor(async () => /^Not kept: only letters/.test(await game.text('NameMessage')),
      'the invalid name refused');
    assert.equal(await input.isVisible(), true, 'still there to be mended');
    await page.keyboard.press('Backspace');
    await page.keyboard.type(' Lee');
    const shownText = async () => (await game.items('PlayerName')).find((i) => i.text)?.text;
    await game.waitFor(async () => await shownText() === 'Ann Lee|',
      'the typed text in the game\'s field, with its caret');
    await page.keyboard.press('Enter');
    await game.waitFor(async () => await game.text('NameMessage') === 'Kept: the boards show you as Ann Lee',
      'the name kept');
    await input.waitFor({ state: 'hidden' });
    assert.equal((await game.state()).prefs.playerName?.text, 'Ann Lee', 'kept in the store');
    await game.waitFor(async () => server.table.named.includes('Ann Lee'), 'the name on the server');
    await page.screenshot({ path: resolve(kShots, 'settings_name_phone.png') });
    assert.deepEqual(game.errors, []);
    await context.close();
  });
});
