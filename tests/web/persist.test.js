// engine/app/web/persist.js against a stand-in of emscripten's runtime: a file system, IDBFS
// whose answers the test gives, a clock and the page's events. Run: node --test tests/unit/app/web/
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const SOURCE = fs.readFileSync(path.join(__dirname, '../../engine/app/web/persist.js'), 'utf8');

// A page with persist.js loaded and its preRun not yet run.
function page({ node = false, indexedDB = true, idbfs = true } = {}) {
    const clock = { now: 1000, timers: [] };
    const files = new Map([['/', { dir: true, mtime: 0 }]]);
    const lines = [];
    const loads = [];   // IDBFS.syncfs(mount, true, cb) calls, in order
    const copies = [];  // IDBFS.syncfs(mount, false, cb) calls, in order
    const deps = [];
    const listeners = {};

    const FS = {
        mkdirTree(p) {
            let at = '';
            for (const part of p.split('/').filter(Boolean)) {
                at += '/' + part;
                if (!files.has(at)) files.set(at, { dir: true, mtime: clock.now });
            }
        },
        mount(type, opts, p) { FS.mounted = p; return { mount: { mountpoint: p } }; },
        unmount(p) { FS.unmounted = p; },
        readdir(p) {
            const names = [...files.keys()].filter(k => k !== p && path.posix.dirname(k) === p);
            return ['.', '..', ...names.map(k => path.posix.basename(k))];
        },
        stat(p) { const f = files.get(p); return { mode: f.dir ? 1 : 0, mtime: new Date(f.mtime) }; },
        isDir(mode) { return mode === 1; },
        utime(p, a, m) { files.get(p).mtime = Math.max(a, m); },
    };
    class FakeDate extends Date {
        static now() { return clock.now; }
    }
    const Module = { printErr: text => lines.push(text) };
    const context = {
        Module, FS, ENV: {}, Date: FakeDate, Error, String,
        IDBFS: idbfs ? {
            syncfs(mount, populate, cb) { (populate ? loads : copies).push({ mount, cb }); },
            reconcile() {},
        } : undefined,
        indexedDB: indexedDB ? {} : undefined,
        addRunDependency: id => deps.push('+' + id),
        removeRunDependency: id => deps.push('-' + id),
        setTimeout(fn, ms) { const t = { at: clock.now + ms, fn }; clock.timers.push(t); return t; },
        clearTimeout(t) { clock.timers = clock.timers.filter(x => x !== t); },
        document: {
            visibilityState: 'visible',
            addEventListener: (name, fn) => (listeners[name] = fn),
        },
        window: { addEventListener: (name, fn) => (listeners[name] = fn) },
    };
    if (node) context.process = { versions: { node: '20' } };
    vm.runInNewContext(SOURCE, context);
    return {
        Module, FS, files, lines, loads, copies, deps, listeners, context,
        start() { Module.preRun.forEach(f => f()); },
        advance(ms) {
            clock.now += ms;
            for (const t of clock.timers.filter(x => x.at <= clock.now)) {
                clock.timers = clock.timers.filter(x => x !== t);
                t.fn();
            }
        },
        setNow(ms) { clock.now = ms; },
        write(p, mtime) { FS.mkdirTree(path.posix.dirname(p)); files.set(p, { dir: false, mtime }); },
    };
}

// A page whose saved files loaded from IndexedDB.
function loadedPage() {
    const p = page();
    p.start();
    p.loads[0].cb(null);
    return p;
}

test('under Node nothing is mounted, set or held, and copies do nothing', () => {
    const p = page({ node: true });
    p.start();
    p.Module.persistFiles();
    assert.strictEqual(p.FS.mounted, undefined);
    assert.deepStrictEqual(p.context.ENV, {});
    assert.deepStrictEqual(p.deps, []);
    assert.deepStrictEqual(p.lines, []);
    assert.strictEqual(p.loads.length + p.copies.length, 0);
});

test('saved files load before main runs, into the folders the game is pointed at', () => {
    const p = page();
    p.start();
    assert.strictEqual(p.FS.mounted, '/persist');
    assert.deepStrictEqual(p.deps, ['+persist'], 'main must wait for the load');
    // A copy now would write the still empty folder over what IndexedDB holds.
    p.Module.persistFiles();
    p.listeners.pagehide();
    assert.strictEqual(p.copies.length, 0);

    p.loads[0].cb(null);
    assert.deepStrictEqual(p.deps, ['+persist', '-persist']);
    assert.deepStrictEqual(p.context.ENV,
        { XDG_DATA_HOME: '/persist/data', XDG_CONFIG_HOME: '/persist/config', XDG_CACHE_HOME: '/persist/cache' });
    assert.ok(p.files.get('/persist/data').dir && p.files.get('/persist/config').dir);
    assert.deepStrictEqual(p.lines, []);
    assert.strictEqual(p.copies.length, 0, 'a request made during the load is not replayed');
});

test('without IndexedDB the game starts at once on folders in memory, with one line', () => {
    const cases = [
        { name: 'no IndexedDB in the page', options: { indexedDB: false }, says: 'no IndexedDB' },
        { name: 'built without IDBFS', options: { idbfs: false }, says: '-lidbfs.js' },
    ];
    for (const c of cases) {
        const p = page(c.options);
        p.start();
        assert.strictEqual(p.lines.length, 1, c.name);
        assert.match(p.lines[0], new RegExp('^warning: .*' + c.says.replace(/[.-]/g, '\\$&')), c.name);
        assert.deepStrictEqual(p.deps, [], c.name);
        assert.deepStrictEqual(p.context.ENV,
            { XDG_DATA_HOME: '/memory/data', XDG_CONFIG_HOME: '/memory/config', XDG_CACHE_HOME: '/memory/cache' });
        p.Module.persistFiles();
        assert.strictEqual(p.copies.length, 0, c.name);
    }
});

test('a load that fails or never answers leaves IndexedDB alone and starts the game in memory', () => {
    for (const failure of ['error', 'silence']) {
        const p = page();
        p.start();
        if (failure === 'error') p.loads[0].cb(new Error('The user denied permission'));
        else p.advance(10000);
        assert.strictEqual(p.lines.length, 1, failure);
        assert.match(p.lines[0], failure === 'error' ? /denied permission/ : /no answer in 10 s/);
        assert.strictEqual(p.FS.unmounted, '/persist', failure);
        assert.deepStrictEqual(p.deps, ['+persist', '-persist'], failure);
        assert.strictEqual(p.context.ENV.XDG_DATA_HOME, '/memory/data', failure);

        // A late answer changes nothing, and nothing is ever copied back.
        p.loads[0].cb(null);
        p.Module.persistFiles();
        assert.strictEqual(p.context.ENV.XDG_DATA_HOME, '/memory/data', failure);
        assert.deepStrictEqual(p.deps, ['+persist', '-persist'], failure);
        assert.strictEqual(p.copies.length, 0, failure);
        assert.strictEqual(p.lines.length, 1, failure);
    }
});

test('one copy at a time, and requests made meanwhile make exactly one more', () => {
    const p = loadedPage();
    p.Module.persistFiles();
    p.Module.persistFiles();
    p.listeners.pagehide();
    assert.strictEqual(p.copies.length, 1);
    assert.strictEqual(p.copies[0].mount.mountpoint, '/persist');
    p.copies[0].cb(null);
    assert.strictEqual(p.copies.length, 2, 'the saves made during the first copy go out');
    p.copies[1].cb(null);
    assert.strictEqual(p.copies.length, 2);

    p.context.document.visibilityState = 'visible';
    p.listeners.visibilitychange();
    assert.strictEqual(p.copies.length, 2, 'shown again: nothing to copy');
    p.context.document.visibilityState = 'hidden';
    p.listeners.visibilitychange();
    assert.strictEqual(p.copies.length, 3);
    assert.deepStrictEqual(p.lines, []);
});

test('a failing copy is one line until copies work again, and play goes on', () => {
    const p = loadedPage();
    p.Module.persistFiles();
    p.copies[0].cb(new DOMException('quota', 'QuotaExceededError'));
    p.Module.persistFiles();
    p.copies[1].cb(new Error('quota'));
    assert.strictEqual(p.lines.length, 1);
    assert.match(p.lines[0], /^warning: saved files could not be copied.*quota/);
    p.Module.persistFiles();
    p.copies[2].cb(null);
    assert.strictEqual(p.lines.length, 2);
    assert.match(p.lines[1], /again/);
});

test('a copy that never answers is given up on, and its late answer disturbs nothing', () => {
    const p = loadedPage();
    p.Module.persistFiles();
    p.Module.persistFiles();  // waits for the first
    p.advance(15000);
    assert.strictEqual(p.lines.length, 1);
    assert.match(p.lines[0], /no answer in 15 s/);
    assert.strictEqual(p.copies.length, 2, 'the waiting request goes out');

    p.copies[0].cb(null);  // the first one, late
    p.Module.persistFiles();
    assert.strictEqual(p.copies.length, 2, 'the second copy still counts as running');
    p.copies[1].cb(null);
    assert.strictEqual(p.copies.length, 3);
});

test('a file changed in the millisecond IDBFS read it for the last copy is copied again', () => {
    const p = loadedPage();
    p.write('/persist/data/brumblet/progress.db', 5000);
    p.write('/persist/config/brumblet/settings.json', 4000);
    p.Module.persistFiles();
    p.setNow(5000);
    p.context.IDBFS.reconcile({ type: 'local' }, { type: 'remote' }, () => {});
    p.copies[0].cb(null);

    // Saved again within that same millisecond: the stamp alone would say "already stored".
    p.write('/persist/data/brumblet/progress.db', 5000);
    p.Module.persistFiles();
    assert.strictEqual(p.files.get('/persist/data/brumblet/progress.db').mtime, 5001);
    assert.strictEqual(p.files.get('/persist/config/brumblet/settings.json').mtime, 4000, 'untouched files stay');

    // Loading reconciles the other way; that read says nothing about what IndexedDB holds.
    p.setNow(7000);
    p.context.IDBFS.reconcile({ type: 'remote' }, { type: 'local' }, () => {});
    p.write('/persist/data/brumblet/progress.db', 7000);
    p.copies[1].cb(null);
    p.Module.persistFiles();
    assert.strictEqual(p.files.get('/persist/data/brumblet/progress.db').mtime, 7000);
});
