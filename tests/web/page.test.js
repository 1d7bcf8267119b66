// The real page with the real game in headless Chromium, played as a phone player would.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const {
    launch, newPhone, openGame, waitFirstFrame, waitFrames, gameState, waitForState, Fingers, imageStats, screenshot,
    FIRST_FRAME_MS, SITE,
} = require('./support');

// Where the game's controls are on a 16:9 screen, as fractions of its width and height (its
// interface scales with the screen's height, so these hold at any 16:9 size).
const AT = {
    missions: [450 / 1280, 370 / 720],
    level1: [280 / 1280, 190 / 720],
    tutorialSkip: [896 / 1280, 440 / 720],
    stick: [215 / 1280, 560 / 720],
    jump: [975 / 1280, 637 / 720],
};
const TUTORIAL = 'LevelCore/Overlay/Tutorial';
const LEVELS = 'Menu/Levels';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

function distance(a, b) {
    return Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

test('the first frame brings up the menu, drawn and sized for the screen', { timeout: FIRST_FRAME_MS + 120000 }, async (t) => {
    // A phone's screen: three device pixels to the CSS pixel, more than the page lets the game draw.
    const { context, page } = await newPhone(browser, { width: 640, height: 360, scale: 3 });
    try {
        // A slow line, so that the download lasts long enough to be seen.
        const cdp = await context.newCDPSession(page);
        const bytes = ['brumblet.wasm', 'brumblet.data'].reduce((n, f) => n + fs.statSync(path.join(SITE, f)).size, 0);
        await cdp.send('Network.enable');
        await cdp.send('Network.emulateNetworkConditions',
            { offline: false, latency: 0, downloadThroughput: bytes / 4, uploadThroughput: -1 });
        await openGame(page);

        await t.test('the loading bar follows the download', async () => {
            await page.waitForFunction(() => /^Loading the town… [\d.]+ of [\d.]+ MB$/.test(
                document.getElementById('loading-text').textContent), null, { timeout: 30000, polling: 50 });
            const width = parseFloat(await page.evaluate(() => document.getElementById('loading-fill').style.width));
            assert.ok(width >= 0 && width < 100, `the bar is at ${width} %`);
            assert.ok(await page.isVisible('#loading'));
            await cdp.send('Network.emulateNetworkConditions',
                { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
        });
        await waitFirstFrame(page);

        await t.test('the loading screen gives way to the game, which has the keyboard', async () => {
            const shown = await page.evaluate(() => ({
                state: document.documentElement.dataset.state,
                loadingHidden: document.getElementById('loading').hidden,
                focused: document.activeElement && document.activeElement.id,
                firstFrameAt: window.brumblet.firstFrameAt,
                args: window.Module.arguments,
            }));
            assert.equal(shown.state, 'running');
            assert.ok(shown.loadingHidden);
            assert.equal(shown.focused, 'canvas');
            assert.equal(typeof shown.firstFrameAt, 'number');
            assert.deepEqual(shown.args, [], 'a plain address passes the game no options');
        });

        await t.test('the screenshot is the menu, not a blank or single-coloured canvas', async () => {
            await waitFrames(page, 10);
            const state = await gameState(page, ['Menu/MainPanel']);
            assert.equal(state.scene, 'menu');
            assert.ok(state.active['Menu/MainPanel'], 'the main panel shows');
            const stats = await imageStats(browser, await screenshot(page, 'menu'));
            assert.ok(stats.colours >= 64, `only ${stats.colours} colours`);
            assert.ok(stats.dominantShare < 0.9, `one colour covers ${(stats.dominantShare * 100).toFixed(1)} %`);
        });

        await t.test('the drawing buffer follows the pixel ratio, capped at 2 and at about 1080p of pixels', async () => {
            const size = () => page.evaluate(() => ({
                width: document.getElementById('canvas').width,
                height: document.getElementById('canvas').height,
                cap: window.Module.pixelRatioCap,
            }));
            assert.deepEqual(await size(), { width: 1280, height: 720, cap: 2 });
            // 1600 x 900 at a ratio of 2 would be 5.8 million pixels; the budget allows 1920 x 1080.
            await page.setViewportSize({ width: 1600, height: 900 });
            await waitFrames(page, 3);
            const big = await size();
            assert.ok(Math.abs(big.cap - 1.2) < 0.001, `cap ${big.cap}`);
            assert.ok(Math.abs(big.width - 1920) <= 2 && Math.abs(big.height - 1080) <= 2, `${big.width} x ${big.height}`);
            await page.setViewportSize({ width: 640, height: 360 });
            await waitFrames(page, 3);
            assert.deepEqual(await size(), { width: 1280, height: 720, cap: 2 });
        });

        await t.test('held upright, the phone is asked to turn while the game runs on', async () => {
            await page.setViewportSize({ width: 360, height: 640 });
            assert.ok(await page.isVisible('#turn'));
            await waitFrames(page, 3);
            await page.setViewportSize({ width: 640, height: 360 });
            assert.ok(!(await page.isVisible('#turn')));
        });

        await t.test('the full-screen button enters full screen and hides there', async () => {
            assert.ok(await page.isVisible('#fullscreen'));
            const box = await page.locator('#fullscreen').boundingBox();
            assert.ok(box.width <= 56 && box.height <= 56, `the button is ${box.width} x ${box.height}: it would hide the game`);
            await page.tap('#fullscreen');
            await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 10000 });
            await page.waitForSelector('#fullscreen', { state: 'hidden', timeout: 5000 });
            await page.evaluate(() => document.exitFullscreen());
            await page.waitForSelector('#fullscreen', { state: 'visible', timeout: 5000 });
        });
    } finally {
        await context.close();
    }
});

test('touches open the mission list and start mission 1; a key turns the brumblet and the stick walks it', { timeout: FIRST_FRAME_MS + 180000 }, async () => {
    const { context, page } = await newPhone(browser);
    try {
        await openGame(page);
        await waitFirstFrame(page);
        const fingers = await Fingers.on(page);

        // Sound starts suspended until a gesture, and the first touch must wake every context,
        // the game's and any made later by other code (here, one made by the test).
        const contexts = await page.evaluate(async () => {
            const made = window.brumblet.audio.length;
            new AudioContext();
            await Promise.all(window.brumblet.audio.map((c) => c.suspend()));
            return { made, states: window.brumblet.audio.map((c) => c.state) };
        });
        assert.ok(contexts.made >= 1, 'the game made an audio context');
        assert.equal(contexts.states.length, contexts.made + 1, 'a context made later is remembered too');
        assert.ok(contexts.states.every((s) => s === 'suspended'));

        await fingers.tap(...AT.missions);
        await waitForState(page, [LEVELS], (s) => s.active[LEVELS], 'the mission list opening', 20000);
        await screenshot(page, 'missions');
        await page.waitForFunction(() => window.brumblet.audio.every((c) => c.state === 'running'), null, { timeout: 5000 });

        await fingers.tap(...AT.level1);
        let state = await waitForState(page, [TUTORIAL],
            (s) => s.scene === 'suburbScene' && s.player !== null, 'mission 1 loading', FIRST_FRAME_MS);
        assert.equal(state.playerData.missionLevel, 1);
        // A new save starts with the tutorial over the paused game: skip it, as a player may.
        for (let taps = 0; state.active[TUTORIAL]; taps++) {
            assert.ok(taps < 5, 'the tutorial stays up after five taps on Skip');
            await fingers.tap(...AT.tutorialSkip);
            await waitFrames(page, 5);
            state = await gameState(page, [TUTORIAL]);
        }

        const still = await gameState(page);
        await waitFrames(page, 10);
        const settled = await gameState(page);
        const untouched = settled.player;
        assert.ok(distance(still.player, untouched) < 0.3, `the brumblet wandered by itself: ${still.player} to ${untouched}`);

        // A desktop's keys reach the game too: D turns the brumblet.
        await page.keyboard.down('KeyD');
        await waitFrames(page, 15);
        await page.keyboard.up('KeyD');
        const turned = (await gameState(page)).playerRotation;
        const turn = Math.abs(((turned[1] - settled.playerRotation[1]) % 360 + 540) % 360 - 180);
        assert.ok(turn > 10, `D turned the brumblet by ${turn.toFixed(1)} degrees`);

        // Forward on the stick, through several points, while a second finger taps JUMP.
        const [sx, sy] = AT.stick;
        await fingers.press(1, sx, sy);
        for (let i = 1; i <= 5; i++) {
            await fingers.move(1, sx, sy - i * 0.03);
            await waitFrames(page, 1);
        }
        await fingers.tap(...AT.jump, 2);
        const heldFrom = Date.now();
        await waitFrames(page, 20);
        while (Date.now() - heldFrom < 3000) await waitFrames(page, 1);
        const walked = (await gameState(page)).player;
        await screenshot(page, 'town');
        await fingers.lift(1);
        assert.ok(distance(untouched, walked) > 1, `the brumblet moved only ${distance(untouched, walked).toFixed(2)} m`);
    } finally {
        await context.close();
    }
});

test('autoplay wins mission 1 in the page, and mission 2 is still open after a reload', { timeout: 2 * FIRST_FRAME_MS + 240000 }, async () => {
    // Small, for software drawing: the autoplayer needs frames, not pixels.
    const { context, page } = await newPhone(browser, { width: 320, height: 180 });
    try {
        await openGame(page, '?autoplay=1&mission=1&seed=3');
        assert.deepEqual(await page.evaluate(() => window.Module.arguments), ['--autoplay', '--mission', '1', '--seed', '3']);
        await waitFirstFrame(page);
        const result = await page.waitForFunction(() => {
            const line = window.brumblet.lines.find((l) => /^autoplay mission=1 result=/.test(l));
            return line || (window.brumblet.failure && 'failure: ' + window.brumblet.failure);
        }, null, { timeout: 240000, polling: 500 });
        const line = await result.jsonValue();
        assert.match(line, /^autoplay mission=1 result=won time=/);
        // The engine writes the save to IndexedDB after it; give that a moment, as a player would.
        await waitFrames(page, 10);
        await page.waitForTimeout(1500);

        await openGame(page);
        await waitFirstFrame(page);
        const menu = await waitForState(page, [], (s) => s.scene === 'menu' && s.playerData !== null, 'the menu', 20000);
        assert.ok(menu.playerData.highestLevel >= 2, `highestLevel is ${menu.playerData.highestLevel}`);

        // And the player sees it: mission 2's lock is gone from the list.
        const fingers = await Fingers.on(page);
        await fingers.tap(...AT.missions);
        const lock = 'Menu/Levels/Grid/Level2/Lock';
        const list = await waitForState(page, [LEVELS, lock], (s) => s.active[LEVELS], 'the mission list opening', 20000);
        const image = (list.components[lock] || []).find((c) => c.type === 'Image');
        assert.ok(image, 'mission 2 has a lock image');
        assert.equal(image.enabled, false, 'mission 2 shows no lock');
    } finally {
        await context.close();
    }
});

test('without IndexedDB the game plays on and the page says in one line that progress will not last', { timeout: FIRST_FRAME_MS + 30000 }, async () => {
    const { context, page } = await newPhone(browser, { width: 320, height: 180 });
    try {
        // As in a private window that keeps no storage.
        await page.addInitScript(() => Object.defineProperty(window, 'indexedDB', { get: () => undefined, configurable: true }));
        await openGame(page);
        await waitFirstFrame(page);
        await page.waitForSelector('#notice', { state: 'visible', timeout: 10000 });
        assert.match(await page.textContent('#notice-text'), /no saved progress/);
        await waitFrames(page, 5);
    } finally {
        await context.close();
    }
});

test('a wasm that fails to arrive gives a message, not a blank page', { timeout: 60000 }, async () => {
    const { context, page } = await newPhone(browser, { width: 320, height: 180 });
    try {
        await page.route(/brumblet\.wasm/, (route) => route.fulfill({ status: 404, body: 'gone' }));
        await openGame(page);
        await page.waitForSelector('#message', { state: 'visible', timeout: 45000 });
        assert.match(await page.textContent('#message-title'), /could not be loaded/);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.state), 'failed');
        assert.ok(!(await page.isVisible('#loading')));
    } finally {
        await context.close();
    }
});

test('without WebGL 2 the page says so and loads nothing', { timeout: 60000 }, async () => {
    const plain = await launch(['--disable-webgl2']);
    try {
        const { page } = await newPhone(plain, { width: 640, height: 360 });
        const requested = [];
        page.on('request', (r) => requested.push(new URL(r.url()).pathname));
        await openGame(page);
        await page.waitForSelector('#message', { state: 'visible', timeout: 20000 });
        assert.match(await page.textContent('#message-title'), /needs WebGL 2/);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.state), 'no-webgl2');
        assert.ok(!(await page.isVisible('#loading')));
        await screenshot(page, 'no-webgl2');
        assert.deepEqual(requested.filter((p) => /brumblet\.(js|wasm|data)$/.test(p)), []);
    } finally {
        await plain.close();
    }
});
