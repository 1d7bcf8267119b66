// The page's options become the game's command line only through the whitelist.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const brumbletArguments = require('../../web/options.js');

const CASES = [
    ['', [], 0],
    ['?autoplay=1&mission=9&seed=3&scene=menu&debug=1', ['--autoplay', '--mission', '9', '--seed', '3', '--scene', 'menu', '--debug'], 0],
    // The game's order, whatever the address's.
    ['?debug&seed=3&autoplay', ['--autoplay', '--seed', '3', '--debug'], 0],
    ['?autoplay=0&debug=false', [], 0],
    ['?mission=0', ['--mission', '0'], 0],
    ['?mission=30&seed=4294967295', ['--mission', '30', '--seed', '4294967295'], 0],
    ['?mission=007', ['--mission', '7'], 0],
    ['?mission=31', [], 1],
    ['?mission=-1', [], 1],
    ['?mission=1.5', [], 1],
    ['?mission=', [], 1],
    ['?seed=4294967296', [], 1],
    ['?seed=12345678901', [], 1],
    ['?seed=0x10', [], 1],
    ['?autoplay=maybe', [], 1],
    // Nothing that reads as a path, and nothing that reads as another option, gets through.
    ['?scene=../../etc/passwd', [], 1],
    ['?scene=menu.json', [], 1],
    ['?scene=--headless', [], 1],
    ['?scene=suburbScene', ['--scene', 'suburbScene'], 0],
    ['?frames=10&headless=1&data=/tmp', [], 3],
    ['?mission=2&mission=3', ['--mission', '2'], 1],
    ['?mission=99&mission=3', ['--mission', '3'], 1],
    ['?Mission=3', [], 1],
    ['?seed=%20', [], 1],
    ['?dt=0.016667&mission=0', ['--mission', '0', '--dt', '0.016667'], 0],
    ['?dt=.02', ['--dt', '.02'], 0],
    ['?dt=0.5', [], 1],
    ['?dt=1e-3', [], 1],
    ['?dt=0.0001', [], 1],
];

test('page options map to the game\'s arguments through the whitelist', async (t) => {
    for (const [search, args, ignored] of CASES) {
        await t.test(search || '(none)', () => {
            const got = brumbletArguments(search);
            assert.deepEqual(got.args, args);
            assert.equal(got.ignored.length, ignored, `ignored: ${got.ignored.join('; ')}`);
        });
    }
});
