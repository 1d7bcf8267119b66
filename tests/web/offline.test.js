// The offline copy and the switch to a new build, against a server of the test's own that it
// stops and restarts, on a copy of the site whose build id it can change.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { SITE, FIRST_FRAME_MS, launch, newPhone, waitFirstFrame, startServer } = require('./support');

const TEXT_FILES = ['index.html', 'sw.js', 'page.js'];

function buildId(dir) {
    return /data-build="([^"]+)"/.exec(fs.readFileSync(path.join(dir, 'index.html'), 'utf8'))[1];
}

// What a new deployment changes, short of rebuilding the game: the id in every stamped file.
function restamp(dir, from, to) {
    for (const f of TEXT_FILES) {
        const file = path.join(dir, f);
        fs.writeFileSync(file, fs.readFileSync(file, 'utf8').split(from).join(to));
    }
}

test('the game starts with the server gone, and a new build takes over when the player agrees', { timeout: 3 * FIRST_FRAME_MS + 120000 }, async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brumblet-site-'));
    fs.cpSync(SITE, dir, { recursive: true });
    const oldId = buildId(dir);
    const browser = await launch();
    let server = await startServer(dir);
    const url = server.url;
    try {
        const { context, page } = await newPhone(browser, { width: 320, height: 180 });
        await page.goto(url, { waitUntil: 'domcontentloaded' });
        await waitFirstFrame(page);
        await page.waitForFunction(() => window.brumblet.offlineReady, null, { timeout: 90000, polling: 500 });

        await t.test('offline, a reload starts the game from the cached copy', async () => {
            await server.stop();
            await context.setOffline(true);
            const fromWorker = [];
            page.on('response', (r) => { if (/brumblet\.wasm/.test(r.url())) fromWorker.push(r.fromServiceWorker()); });
            await page.reload({ waitUntil: 'domcontentloaded' });
            await waitFirstFrame(page);
            assert.deepEqual(fromWorker, [true], 'the wasm came from the offline copy');
            await context.setOffline(false);
        });

        await t.test('a new build waits for the player, then replaces the old one and its cache', async () => {
            const newId = oldId.replace(/^./, (c) => (c === 'f' ? 'e' : 'f'));
            restamp(dir, oldId, newId);
            server = await startServer(dir, Number(new URL(url).port));
            await page.reload({ waitUntil: 'domcontentloaded' });
            await waitFirstFrame(page);
            // The cached page runs on until the player chooses: a reload mid-mission would lose it.
            assert.equal(await page.evaluate(() => window.brumblet.build), oldId);
            await page.waitForSelector('#notice-action', { state: 'visible', timeout: 90000 });
            assert.match(await page.textContent('#notice-text'), /new version/);
            await Promise.all([page.waitForNavigation({ timeout: 30000 }), page.tap('#notice-action')]);
            await waitFirstFrame(page);
            assert.equal(await page.evaluate(() => window.brumblet.build), newId);
            await page.waitForFunction((id) => caches.keys().then((k) => k.join() === 'brumblet-' + id), newId,
                { timeout: 30000, polling: 500 });
        });
        await context.close();
    } finally {
        await server.stop();
        await browser.close();
        fs.rmSync(dir, { recursive: true, force: true });
    }
});
