// Lasting files in a browser: the saved progress and the player's settings, kept in IndexedDB.
//
// For emcc's --pre-js (link with -lidbfs.js). Before main() runs, /persist is mounted from
// IndexedDB and what earlier visits saved is loaded into it; XDG_DATA_HOME, XDG_CONFIG_HOME and
// XDG_CACHE_HOME point into it. Module.persistFiles() copies the folder back: the engine calls it after every
// save, the page when it is hidden or left. One copy runs at a time; a request meanwhile makes
// another one follow. Without IndexedDB (a private window, storage turned off) the folder stays in
// memory, one line says so, and the game plays on. Under Node none of this applies.
(function () {
    'use strict';

    var ROOT = '/persist';
    var FALLBACK_ROOT = '/memory';
    // A load that never answers must not keep the game from starting.
    var LOAD_PATIENCE_MS = 10000;
    // A copy that never answers (IDBFS loses some IndexedDB errors) must not stop every later one.
    var COPY_PATIENCE_MS = 15000;

    var mounted = null; // the IndexedDB mount at ROOT
    var ready = false; // loaded from IndexedDB: copies may go out
    var running = 0; // the number of the copy under way, or 0
    var copies = 0; // copies started
    var again = false; // asked for while one ran
    var failing = false; // the last copy failed
    var lastRead = -1; // the millisecond in which IDBFS last read the files for a copy

    function say(text) {
        (Module['printErr'] || console.error)(text);
    }

    function reason(err) {
        if (!err) return 'no reason given';
        if (err.message) return err.message;
        if (err.name) return err.name;
        if (typeof err.errno === 'number') return 'error ' + err.errno;
        return String(err);
    }

    function folders(root) {
        FS.mkdirTree(root + '/data');
        FS.mkdirTree(root + '/config');
        FS.mkdirTree(root + '/cache');
        ENV['XDG_DATA_HOME'] = root + '/data';
        ENV['XDG_CONFIG_HOME'] = root + '/config';
        // The built navigation mesh too, so that a later visit starts without building it again.
        ENV['XDG_CACHE_HOME'] = root + '/cache';
    }

    // IDBFS copies a file only when its time stamp differs from the stored one, and stamps are
    // milliseconds: a file changed in the very millisecond it was read for the last copy would look
    // already stored. Such a file gets the next millisecond.
    function unstick(dir) {
        if (lastRead < 0) return;
        FS.readdir(dir).forEach(function (name) {
            if (name === '.' || name === '..') return;
            var path = dir + '/' + name;
            var stat = FS.stat(path);
            if (FS.isDir(stat.mode)) return unstick(path);
            if (stat.mtime.getTime() === lastRead) FS.utime(path, lastRead + 1, lastRead + 1);
        });
    }

    function copied(number, err) {
        if (number !== running) return; // given up on already
        running = 0;
        if (err) {
            if (!failing) {
                say("warning: saved files could not be copied to the browser's storage (" + reason(err) +
                    '); they are kept for this visit and copied again with the next save');
            }
            failing = true;
        } else if (failing) {
            failing = false;
            say("saved files reach the browser's storage again");
        }
        if (again) persistFiles();
    }

    function persistFiles() {
        if (!ready) return;
        if (running) {
            again = true;
            return;
        }
        again = false;
        var number = running = ++copies;
        try {
            unstick(ROOT);
        } catch (e) {
            // The copy itself reports what is wrong with the folder.
        }
        var timer = setTimeout(function () {
            copied(number, new Error('no answer in ' + COPY_PATIENCE_MS / 1000 + ' s'));
        }, COPY_PATIENCE_MS);
        // Straight to the one mount: FS.syncfs would also count copies in flight, and a copy given
        // up on would stay counted.
        IDBFS.syncfs(mounted, false, function (err) {
            clearTimeout(timer);
            copied(number, err);
        });
    }

    function inMemory(why) {
        say('warning: saved progress and settings last only for this visit: ' + why);
        folders(FALLBACK_ROOT);
    }

    function mount() {
        if (typeof process === 'object' && process.versions && process.versions.node) return;
        if (typeof ENV === 'undefined') return say('warning: persist.js: this build has no environment to set');
        if (typeof IDBFS === 'undefined') return inMemory('this build has no IndexedDB file system (-lidbfs.js)');
        if (typeof indexedDB === 'undefined') return inMemory('this browser gives the page no IndexedDB');
        try {
            FS.mkdirTree(ROOT);
            mounted = FS.mount(IDBFS, {}, ROOT).mount;
        } catch (e) {
            return inMemory('IndexedDB could not be mounted (' + reason(e) + ')');
        }
        var read = IDBFS.reconcile;
        IDBFS.reconcile = function (src, dst, callback) {
            if (dst.type === 'remote') lastRead = Date.now();
            return read.apply(this, arguments);
        };

        var settled = false;
        function loaded(err) {
            if (settled) return;
            settled = true;
            clearTimeout(timer);
            if (err) {
                try {
                    FS.unmount(ROOT);
                } catch (e) {
                    // Nothing more to undo: the game uses the other folder.
                }
                inMemory('IndexedDB could not be read (' + reason(err) + ')');
            } else {
                folders(ROOT);
                ready = true;
            }
            removeRunDependency('persist');
        }
        // A late answer could still write into ROOT, so the fallback is another folder.
        var timer = setTimeout(function () {
            loaded(new Error('no answer in ' + LOAD_PATIENCE_MS / 1000 + ' s'));
        }, LOAD_PATIENCE_MS);
        addRunDependency('persist');
        IDBFS.syncfs(mounted, true, loaded);

        if (typeof document !== 'undefined') {
            document.addEventListener('visibilitychange', function () {
                if (document.visibilityState === 'hidden') persistFiles();
            });
        }
        if (typeof window !== 'undefined') window.addEventListener('pagehide', persistFiles);
    }

    Module['persistFiles'] = persistFiles;
    if (!Module['preRun']) Module['preRun'] = [];
    else if (typeof Module['preRun'] === 'function') Module['preRun'] = [Module['preRun']];
    Module['preRun'].push(mount);
})();
