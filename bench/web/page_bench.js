// The web build's figures, each beside its floor in one run (bench/web/run builds and serves):
// - the menu's first frame after the page starts loading from 127.0.0.1, against a wasm module
//   that only clears a WebGL 2 canvas (the browser's own floor), fresh profiles, median of rounds;
// - the whole site's download, gzipped as a static host sends it, against its 3 MB budget;
// - the game's own work per frame (the engine's frame timer) in the running town at 1280x720,
//   in the free regime with the brumblet walking; the run is refused unless
//   game time advanced and the level was not paused.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { launch, waitFirstFrame, waitFrames, startServer } = require('../../tests/web/support.js');

const ROUNDS = Number(process.env.ROUNDS || 5);
const SITE = process.env.BRUMBLET_WEB_SITE;
const FLOOR = process.env.BRUMBLET_WEB_FLOOR;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];

async function newPage(browser) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await context.newPage();
    page.log = [];
    page.on('console', (m) => page.log.push(`${m.type()}: ${m.text()}`));
    return { context, page };
}

async function firstFrame(browser, url) {
    const { context, page } = await newPage(browser);
    try {
        await page.goto(url, { waitUntil: 'commit' });
        await waitFirstFrame(page);
        // performance.now() counts from the start of the page's navigation.
        return await page.evaluate(() => window.brumblet.firstFrameAt);
    } finally {
        await context.close();
    }
}

function state(page) {
    return page.evaluate(() => {
        const s = JSON.parse(window.Module.ccall('engine_state_json', 'string', [], []));
        const control = (s.classState || {}).Control || {};
        return { time: s.time, frame: s.frame, paused: !!control.Pause };
    });
}

async function townWork(browser, url) {
    const { context, page } = await newPage(browser);
    try {
        // The free regime: a mission would be won by the walk and end under its card.
        // Frames of a sixtieth of a second, as a phone at 60 frames a second gets, whatever the
        // software GL's own frame rate.
        await page.goto(url + '?scene=suburbScene&mission=0&seed=7&dt=0.016667');
        await waitFirstFrame(page);
        await waitFrames(page, 5);
        // A fresh save may open on the tutorial over a paused game: Skip it, as a player would.
        if ((await state(page)).paused) {
            await page.mouse.click(895, 440);
            await waitFrames(page, 5);
        }
        await page.keyboard.down('w');
        const before = await state(page);
        const from = await page.evaluate(() => window.brumblet.frames);
        await waitFrames(page, 120, 300000);
        const work = await page.evaluate((from) => window.brumblet.work.slice(-(window.brumblet.frames - from)), from);
        const after = await state(page);
        await page.keyboard.up('w');
        if (after.paused) throw new Error('the level was paused while it was timed');
        if (!(after.time - before.time > 1.9)) throw new Error(`game time did not advance (${before.time} to ${after.time})`);
        return { work, seconds: after.time - before.time, frames: after.frame - before.frame };
    } finally {
        await context.close();
    }
}

function siteGzip(dir) {
    let raw = 0, gz = 0;
    const rows = [];
    for (const name of fs.readdirSync(dir).sort()) {
        const file = path.join(dir, name);
        if (!fs.statSync(file).isFile()) continue;
        const data = fs.readFileSync(file);
        const packed = zlib.gzipSync(data, { level: 9 }).length;
        raw += data.length;
        gz += packed;
        rows.push(`  ${name.padEnd(24)} ${String(data.length).padStart(9)} ${String(packed).padStart(9)}`);
    }
    return { raw, gz, rows };
}

(async () => {
    const site = await startServer(SITE);
    const floor = await startServer(FLOOR);
    const browser = await launch();
    try {
        const game = [], base = [];
        for (let i = 0; i < ROUNDS; ++i) {
            game.push(await firstFrame(browser, site.url + '/'));
            base.push(await firstFrame(browser, floor.url + '/'));
        }
        console.log(`first frame ms: menu ${game.map((x) => x.toFixed(0)).join(' ')}; floor ${base.map((x) => x.toFixed(0)).join(' ')}`);
        console.log(`web menu first frame median ${median(game).toFixed(0)} ms (target 1500), floor ${median(base).toFixed(0)} ms`);

        const size = siteGzip(SITE);
        console.log('site file                      bytes   gzipped');
        for (const r of size.rows) console.log(r);
        console.log(`web site ${size.raw} bytes, ${size.gz} gzipped (budget ${3 * 1024 * 1024})`);

        const town = await townWork(browser, site.url + '/');
        console.log(`web town: ${town.frames} frames, ${town.seconds.toFixed(2)} s of game time, not paused`);
        console.log(`web town work per frame median ${median(town.work).toFixed(2)} ms, p95 ${quantile(town.work, 0.95).toFixed(2)} ms (target 6)`);

        console.log(`ratio web_menu_first_frame_vs_floor ${(median(game) / median(base)).toFixed(2)}`);
        console.log(`ratio web_menu_first_frame_vs_target ${(median(game) / 1500).toFixed(2)}`);
        console.log(`ratio web_site_gzip_vs_budget ${(size.gz / (3 * 1024 * 1024)).toFixed(2)}`);
        console.log(`ratio web_town_work_vs_target ${(median(town.work) / 6).toFixed(2)}`);
    } finally {
        await browser.close();
        await site.stop();
        await floor.stop();
    }
})().catch((e) => {
    console.error(`page_bench: ${e.stack || e}`);
    process.exit(1);
});
