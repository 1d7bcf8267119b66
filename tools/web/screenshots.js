// The README's pictures of the page, taken from fixed input in headless Chromium: the menu and the
// town on a phone held sideways (844x390 at a pixel ratio of 2) and the town at 1280x720.
// Run through scripts/web-screenshots, which serves the site.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { launch, waitFirstFrame, waitFrames, gameState, startServer } = require('../../tests/web/support.js');

const OUT = process.env.OUT_DIR;
const SITE = process.env.BRUMBLET_WEB_SITE;

async function shoot(browser, url, { width, height, scale, query, name, frames, skipAt }) {
    const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: scale, hasTouch: true });
    const page = await context.newPage();
    page.log = [];
    page.on('console', (m) => page.log.push(`${m.type()}: ${m.text()}`));
    try {
        await page.goto(url + query);
        await waitFirstFrame(page);
        await waitFrames(page, 10);
        if (skipAt) {
            // A fresh save opens the first level on the tutorial: Skip it, as a player taps.
            await page.touchscreen.tap(Math.round(skipAt[0] * width), Math.round(skipAt[1] * height));
        }
        await waitFrames(page, frames, 300000);
        const state = await gameState(page);
        const file = path.join(OUT, name);
        await page.screenshot({ path: file });
        console.log(`${file}: scene ${state.scene}, ${width}x${height} at ${scale}`);
    } finally {
        await context.close();
    }
}

(async () => {
    const site = await startServer(SITE);
    const browser = await launch();
    const url = site.url + '/';
    // Fixed frame times, so that the same command gives the same pictures.
    const town = '?scene=suburbScene&mission=1&seed=7&dt=0.016667';
    try {
        await shoot(browser, url, { width: 844, height: 390, scale: 2, query: '?seed=3&dt=0.016667', name: 'web_phone_menu.png', frames: 20 });
        await shoot(browser, url, { width: 844, height: 390, scale: 2, query: town, name: 'web_phone_town.png', frames: 40, skipAt: [0.664, 0.611] });
        await shoot(browser, url, { width: 1280, height: 720, scale: 1, query: town, name: 'web_desktop_town.png', frames: 40, skipAt: [0.7, 0.611] });
    } finally {
        await browser.close();
        await site.stop();
    }
})().catch((e) => {
    console.error(`screenshots: ${e.stack || e}`);
    process.exit(1);
});
