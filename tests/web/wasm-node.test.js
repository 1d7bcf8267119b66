// The wasm game itself, headless under Node: the same code as the page's, with 32-bit pointers,
// no threads and the browser build's libc. The autoplayer plays missions of different kinds from a
// fresh save, and a run repeats itself exactly.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const REPO = path.resolve(__dirname, '..', '..');
const GAME = process.env.BRUMBLET_WEB_NODE || path.join(REPO, 'build-web', 'game', 'brumblet_node.js');

// Runs the Node build with a save and a cache of its own; returns its output and exit code.
function play(args) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brumblet-wasm-'));
    try {
        const run = spawnSync(
            process.execPath,
            // This emscripten's loader reads the wasm with Node's fetch when it exists, which
            // cannot read files: the flag keeps it on the file system.
            ['--no-experimental-fetch', GAME, '--headless', '--data', path.join(REPO, 'data'),
             '--save-dir', path.join(dir, 'save'), '--cache-dir', path.join(dir, 'cache'), ...args],
            { encoding: 'utf8', maxBuffer: 64 << 20, timeout: 600000 });
        return { out: `${run.stdout}${run.stderr}`, code: run.status };
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

function results(out) {
    return [...out.matchAll(/^autoplay mission=(\d+) result=(\w+) time=([\d.]+)/gm)].map(
        (m) => ({ mission: Number(m[1]), result: m[2], time: Number(m[3]) }));
}

test('the Node build exists', () => {
    assert.ok(fs.existsSync(GAME), `${GAME} is missing: run scripts/build-web`);
});

// A kick mission, the bazooka mission and a boss fight, each from a fresh save.
for (const { mission, kind, seconds } of [
    { mission: 2, kind: 'a kick mission', seconds: 200 },
    { mission: 7, kind: 'the bazooka mission', seconds: 200 },
    { mission: 20, kind: 'a boss', seconds: 400 },
]) {
    test(`autoplay wins mission ${mission}, ${kind}`, () => {
        const { out, code } = play(['--autoplay', '--dt', '0.02', '--seed', '1', '--scene', 'suburbScene',
                                    '--mission', String(mission), '--frames', String(seconds * 50)]);
        assert.equal(code, 0, out);
        const lines = results(out);
        assert.ok(lines.length > 0, out);
        for (const l of lines) assert.equal(l.mission, mission, out);
        assert.equal(lines.at(-1).result, 'won', out);
    });
}

test('the same seed and input give the same state twice', () => {
    const args = ['--frames', '900', '--seed', '7', '--scene', 'suburbScene', '--mission', '1',
                  '--input', path.join(REPO, 'tests', 'fixtures', 'hashes', 'town_walk.json')];
    const first = play(args), second = play(args);
    const summary = (out) => (out.match(/^summary .*$/m) || [''])[0];
    assert.equal(first.code, 0, first.out);
    assert.match(summary(first.out), /hash=[0-9a-f]{16}/, first.out);
    assert.equal(summary(second.out), summary(first.out));
});

test('a broken command line is refused with a message, not a crash', () => {
    const { out, code } = play(['--frames', '10', '--size', '12x12']);
    assert.equal(code, 2, out);
    assert.match(out, /--size expects WIDTHxHEIGHT/);
});

test('autoplay wins the thirty missions in order from the menu', () => {
    const { out, code } = play(['--autoplay', '--dt', '0.02', '--seed', '2', '--frames', String(1500 * 50)]);
    assert.equal(code, 0, out);
    let expected = 1;
    for (const l of results(out)) {
        // A mission may be lost and played again, never skipped.
        assert.equal(l.mission, expected, out);
        if (l.result === 'won') ++expected;
    }
    assert.equal(expected, 31, out);
});
