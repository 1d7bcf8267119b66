// Shared by the browser tests: Debian's Chromium with software WebGL 2, the page under test,
// the game's state, touches as a phone sends them, and screenshots to look at.
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');

const REPO = path.resolve(__dirname, '..', '..');
const SITE = process.env.BRUMBLET_WEB_SITE || path.join(REPO, 'build-web', 'site');
const SHOTS = process.env.BRUMBLET_WEB_SHOTS || '';

// Loading the town in SwiftShader on two cores takes a while; a phone is far quicker.
const FIRST_FRAME_MS = 120000;

function siteUrl() {
    const url = process.env.BRUMBLET_WEB_URL;
    if (!url) throw new Error('BRUMBLET_WEB_URL is not set: run the tests through scripts/test-web-page');
    return url.endsWith('/') ? url : url + '/';
}

function chromiumPath() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            const candidate = path.join(dir, name);
            if (fs.existsSync(candidate)) return candidate;
        }
    }
    return '/usr/bin/chromium';
}

// Playwright gives every launch a fresh profile and adds --no-sandbox itself when needed.
async function launch(extraArgs = []) {
    return chromium.launch({
        executablePath: chromiumPath(),
        headless: true,
        args: [
            '--use-angle=swiftshader',
            '--enable-unsafe-swiftshader',
            '--disable-quic',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            ...extraArgs,
        ],
    });
}

// A phone held sideways, small enough for software drawing to keep a few frames a second.
async function newPhone(browser, { width = 640, height = 360, scale = 1 } = {}) {
    const context = await browser.newContext({
        viewport: { width, height },
        deviceScaleFactor: scale,
        hasTouch: true,
    });
    const page = await context.newPage();
    const log = [];
    page.on('console', (m) => log.push(`${m.type()}: ${m.text()}`));
    page.on('pageerror', (e) => log.push(`pageerror: ${e.message}`));
    page.log = log;
    return { context, page };
}

async function openGame(page, query = '') {
    await page.goto(siteUrl() + query, { waitUntil: 'domcontentloaded' });
}

async function waitFirstFrame(page, timeout = FIRST_FRAME_MS) {
    await page.waitForFunction(() => window.brumblet && (window.brumblet.frames > 0 || window.brumblet.failure), null,
        { timeout, polling: 250 });
    const failure = await page.evaluate(() => window.brumblet.failure);
    assert.equal(failure, null, `the page failed: ${failure}\n${page.log.slice(-20).join('\n')}`);
}

// Waits for the game to draw `count` more frames: game time passes per frame, not per second.
async function waitFrames(page, count, timeout = 60000) {
    const start = await page.evaluate(() => window.brumblet.frames);
    await page.waitForFunction((target) => window.brumblet.frames >= target, start + count, { timeout, polling: 50 });
}

// The world as the engine reports it, cut down in the page to what a test asks about:
// the scene, PlayerData, the player's placement and, per path, activity and components.
async function gameState(page, paths = []) {
    return page.evaluate((paths) => {
        const state = JSON.parse(window.Module.ccall('engine_state_json', 'string', [], []));
        const byPath = new Map();
        for (const o of state.objects) if (!byPath.has(o.path)) byPath.set(o.path, o);
        const activeInHierarchy = (p) => {
            const parts = p.split('/');
            for (let i = 1; i <= parts.length; i++) {
                const o = byPath.get(parts.slice(0, i).join('/'));
                if (!o || !o.active) return false;
            }
            return true;
        };
        const player = state.objects.find((o) => o.tag === 'Player' && o.active);
        const active = {};
        const components = {};
        for (const p of paths) {
            active[p] = activeInHierarchy(p);
            components[p] = byPath.has(p) ? byPath.get(p).components : null;
        }
        return {
            scene: state.scene,
            playerData: (state.classState || {}).PlayerData || null,
            player: player ? player.position : null,
            playerRotation: player ? player.rotation : null,
            active,
            components,
        };
    }, paths);
}

async function waitForState(page, paths, predicate, what, timeout = 60000) {
    const end = Date.now() + timeout;
    let state;
    for (;;) {
        state = await gameState(page, paths);
        if (predicate(state)) return state;
        if (Date.now() > end) assert.fail(`${what} did not happen; last state: ${JSON.stringify(state).slice(0, 600)}`);
        await page.waitForTimeout(400);
    }
}

// Fingers on the touch screen, sent through the DevTools protocol as a phone's would be. Chromium
// takes a start or a move as the whole set of fingers down, and an end as the fingers lifted.
class Fingers {
    constructor(page, cdp) {
        this.page = page;
        this.cdp = cdp;
        this.down = new Map();
    }
    static async on(page) {
        return new Fingers(page, await page.context().newCDPSession(page));
    }
    at(fx, fy) {
        const v = this.page.viewportSize();
        return { x: Math.round(fx * v.width), y: Math.round(fy * v.height) };
    }
    async send(type, fingers = [...this.down]) {
        const touchPoints = fingers.map(([id, p]) => ({ id, x: p.x, y: p.y, radiusX: 6, radiusY: 6, force: 1 }));
        await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
    }
    async press(id, fx, fy) {
        this.down.set(id, this.at(fx, fy));
        await this.send('touchStart');
    }
    async move(id, fx, fy) {
        this.down.set(id, this.at(fx, fy));
        await this.send('touchMove');
    }
    async lift(id) {
        const finger = [id, this.down.get(id)];
        this.down.delete(id);
        await this.send('touchEnd', [finger]);
    }
    // A tap held for a couple of frames, as a finger is.
    async tap(fx, fy, id = 9) {
        await this.press(id, fx, fy);
        await waitFrames(this.page, 2);
        await this.lift(id);
        await waitFrames(this.page, 2);
    }
}

// Colour statistics of a PNG, decoded by the browser itself.
async function imageStats(browser, png) {
    const page = await browser.newPage();
    try {
        return await page.evaluate(async (dataUrl) => {
            const img = new Image();
            img.src = dataUrl;
            await img.decode();
            const c = document.createElement('canvas');
            c.width = img.width;
            c.height = img.height;
            const g = c.getContext('2d');
            g.drawImage(img, 0, 0);
            const px = g.getImageData(0, 0, c.width, c.height).data;
            const counts = new Map();
            for (let i = 0; i < px.length; i += 4) {
                const key = (px[i] << 16) | (px[i + 1] << 8) | px[i + 2];
                counts.set(key, (counts.get(key) || 0) + 1);
            }
            const most = Math.max(...counts.values());
            return { width: c.width, height: c.height, colours: counts.size, dominantShare: most / (px.length / 4) };
        }, 'data:image/png;base64,' + png.toString('base64'));
    } finally {
        await page.close();
    }
}

async function screenshot(page, name) {
    const png = await page.screenshot({ scale: 'css' });
    if (SHOTS) {
        fs.mkdirSync(SHOTS, { recursive: true });
        fs.writeFileSync(path.join(SHOTS, name + '.png'), png);
    }
    return png;
}

// A server of our own, for tests that cut the network off or change the build under the page.
async function startServer(dir, port = 0) {
    const child = spawn('python3', [path.join(REPO, 'scripts', 'serve-web'), String(port), '--dir', dir, '--quiet'], {
        stdio: ['ignore', 'pipe', 'inherit'],
    });
    const url = await new Promise((resolve, reject) => {
        let out = '';
        child.stdout.on('data', (d) => {
            out += d;
            const m = /at (http:\/\/\S+)/.exec(out);
            if (m) resolve(m[1]);
        });
        child.on('exit', (code) => reject(new Error(`serve-web exited with ${code}: ${out}`)));
    });
    return {
        url,
        port: Number(new URL(url).port),
        stop: () => new Promise((resolve) => {
            if (child.exitCode !== null) return resolve();
            child.once('exit', () => resolve());
            child.kill('SIGTERM');
        }),
    };
}

module.exports = {
    SITE, FIRST_FRAME_MS, siteUrl, launch, newPhone, openGame, waitFirstFrame, waitFrames, gameState, waitForState,
    Fingers, imageStats, screenshot, startServer,
};
