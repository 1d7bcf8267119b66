// Page options (the query string) turned into the game's command line, through a whitelist, so
// that a link can never hand the game a file path or an option it was not meant to take.
(function (root) {
    'use strict';

    var ON = /^(|1|true|yes|on)$/i;
    var OFF = /^(0|false|no|off)$/i;

    function integer(low, high) {
        return function (value) {
            if (!/^\d{1,10}$/.test(value)) return null;
            var n = Number(value);
            return n >= low && n <= high ? String(n) : null;
        };
    }

    // In the order the game's arguments are given.
    var OPTIONS = [
        { name: 'autoplay', flag: true },
        { name: 'mission', value: integer(0, 30), expects: 'a mission number, 0 to 30' },
        { name: 'seed', value: integer(0, 4294967295), expects: 'a whole number, 0 to 4294967295' },
        {
            name: 'scene',
            value: function (v) { return /^[A-Za-z][A-Za-z0-9_]{0,63}$/.test(v) ? v : null; },
            expects: 'a scene name (letters, digits, _)',
        },
        { name: 'debug', flag: true },
        // A fixed frame time instead of the clock: benchmarks in a browser whose GL is slow.
        {
            name: 'dt',
            value: function (v) {
                if (!/^0?\.\d{1,6}$/.test(v)) return null;
                var n = Number(v);
                return n >= 0.001 && n <= 0.1 ? v : null;
            },
            expects: 'seconds a frame stands for, 0.001 to 0.1',
        },
    ];

    // Returns { args: [...], ignored: ['what was ignored and why', ...] }.
    function brumbletArguments(search) {
        var params = new URLSearchParams(search || '');
        var chosen = {};
        var ignored = [];
        params.forEach(function (value, key) {
            var option = null;
            for (var i = 0; i < OPTIONS.length; i++) if (OPTIONS[i].name === key) option = OPTIONS[i];
            var shown = key + '=' + value;
            if (!option) return ignored.push(shown + ' (unknown option)');
            if (Object.prototype.hasOwnProperty.call(chosen, key)) return ignored.push(shown + ' (given twice)');
            if (option.flag) {
                if (ON.test(value)) chosen[key] = true;
                else if (OFF.test(value)) chosen[key] = false;
                else ignored.push(shown + ' (expects 1 or 0)');
                return;
            }
            var accepted = option.value(value);
            if (accepted === null) ignored.push(shown + ' (expects ' + option.expects + ')');
            else chosen[key] = accepted;
        });
        var args = [];
        OPTIONS.forEach(function (option) {
            var v = chosen[option.name];
            if (v === undefined || v === false) return;
            args.push('--' + option.name);
            if (!option.flag) args.push(v);
        });
        return { args: args, ignored: ignored };
    }

    root.brumbletArguments = brumbletArguments;
    if (typeof module === 'object' && module.exports) module.exports = brumbletArguments;
})(typeof window !== 'undefined' ? window : globalThis);
