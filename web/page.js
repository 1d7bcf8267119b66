// The page around the game: it checks the browser, defines Module for the emscripten glue,
// shows loading and failures, unlocks sound, offers full screen and installs the offline copy.
(function () {
    'use strict';

    var BUILD = document.documentElement.getAttribute('data-build') || 'dev';
    var WORK_KEPT = 600; // ten seconds of frames at 60 a second
    var LINES_KEPT = 5000;
    // The drawing buffer follows the device's pixel ratio up to 2, and at most about a 1080p
    // screen's worth of pixels: beyond that a phone's GPU pays for detail no one can see.
    var RATIO_CAP = 2;
    var PIXEL_BUDGET = 1920 * 1080;

    var canvas = document.getElementById('canvas');
    var loading = document.getElementById('loading');
    var loadingFill = document.getElementById('loading-fill');
    var loadingText = document.getElementById('loading-text');
    var noticeBox = document.getElementById('notice');
    var fullscreenButton = document.getElementById('fullscreen');
    var noop = function () {};

    var audioContexts = [];
    var brumblet = (window.brumblet = {
        build: BUILD,
        frames: 0,
        firstFrameAt: null,
        work: [],
        lines: [],
        errors: [],
        failure: null,
        offlineReady: false,
        audio: audioContexts,
    });

    function setState(name) {
        document.documentElement.setAttribute('data-state', name);
    }

    function fail(title, text) {
        if (brumblet.failure) return;
        brumblet.failure = title + ': ' + text;
        setState('failed');
        loading.hidden = true;
        fullscreenButton.hidden = true;
        document.getElementById('message-title').textContent = title;
        document.getElementById('message-text').textContent = text;
        document.getElementById('message').hidden = false;
        console.error('brumblet: ' + brumblet.failure);
    }
    document.getElementById('message-reload').addEventListener('click', function () { location.reload(); });

    var noticeTimer = 0;
    function notice(text, actionLabel, action, seconds) {
        var button = document.getElementById('notice-action');
        document.getElementById('notice-text').textContent = text;
        button.hidden = !actionLabel;
        button.textContent = actionLabel || '';
        button.onclick = action || null;
        noticeBox.hidden = false;
        clearTimeout(noticeTimer);
        if (seconds) noticeTimer = setTimeout(function () { noticeBox.hidden = true; }, seconds * 1000);
    }
    noticeBox.addEventListener('click', function (e) {
        if (e.target === noticeBox || e.target.id === 'notice-text') noticeBox.hidden = true;
    });

    // --- what the browser must offer ------------------------------------------------------------

    function hasWebGL2() {
        try {
            var scratch = document.createElement('canvas');
            var gl = scratch.getContext('webgl2');
            if (!gl) return false;
            var lose = gl.getExtension('WEBGL_lose_context');
            if (lose) lose.loseContext(); // give the context back at once; browsers keep few
            return true;
        } catch (e) {
            return false;
        }
    }

    if (typeof WebAssembly !== 'object') {
        fail('Brumblet Simulator cannot run here',
            'This browser does not run WebAssembly, which the game is built as. Try an up-to-date Chrome, Firefox, Edge or Safari.');
        setState('no-webassembly');
        return;
    }
    if (!hasWebGL2()) {
        fail('Brumblet Simulator needs WebGL 2',
            'This browser or device does not offer WebGL 2, which the game draws with. Try an up-to-date Chrome, ' +
            'Firefox, Edge or Safari, and check that hardware acceleration is switched on in its settings.');
        setState('no-webgl2');
        return;
    }

    // --- sound: browsers start audio suspended until the player touches the page --------------

    ['AudioContext', 'webkitAudioContext'].forEach(function (name) {
        var Base = window[name];
        if (typeof Base !== 'function') return;
        var Remembered = function (options) {
            var context = options === undefined ? new Base() : new Base(options);
            audioContexts.push(context);
            return context;
        };
        Remembered.prototype = Base.prototype;
        window[name] = Remembered;
    });
    function unlockAudio() {
        audioContexts.forEach(function (c) {
            if (c.state !== 'running' && c.state !== 'closed') c.resume().catch(noop);
        });
    }
    // The events that count as a user gesture; a context made later needs one too, so they stay.
    ['pointerdown', 'pointerup', 'touchend', 'mousedown', 'keydown', 'click'].forEach(function (type) {
        window.addEventListener(type, unlockAudio, { capture: true, passive: true });
    });

    // --- the canvas: touches and keys belong to the game -----------------------------------------

    ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function (type) {
        canvas.addEventListener(type, function (e) { if (e.cancelable) e.preventDefault(); }, { passive: false });
    });
    document.addEventListener('touchmove', function (e) { if (e.cancelable) e.preventDefault(); }, { passive: false });
    ['gesturestart', 'gesturechange', 'gestureend', 'contextmenu', 'dblclick'].forEach(function (type) {
        document.addEventListener(type, function (e) { e.preventDefault(); }, { passive: false });
    });
    canvas.addEventListener('pointerdown', function () { canvas.focus({ preventScroll: true }); });
    canvas.addEventListener('webglcontextlost', function (e) {
        e.preventDefault();
        fail('The graphics were reset', 'The browser took the game\'s drawing away (low memory or a driver reset). Reload to play on; saved progress is kept.');
    });

    function pixelRatioCap() {
        var dpr = window.devicePixelRatio || 1;
        var rect = canvas.getBoundingClientRect();
        var area = rect.width * rect.height;
        var ratio = Math.min(dpr, RATIO_CAP);
        if (area > 0 && area * ratio * ratio > PIXEL_BUDGET)
            ratio = Math.max(Math.min(dpr, 1), Math.sqrt(PIXEL_BUDGET / area));
        return Math.round(ratio * 1000) / 1000;
    }
    // Registered before the game's own listeners, so the cap is fresh when the game resizes.
    window.addEventListener('resize', function () { Module.pixelRatioCap = pixelRatioCap(); });

    // --- full screen -------------------------------------------------------------------------------

    var root = document.documentElement;
    var requestFullscreen = root.requestFullscreen || root.webkitRequestFullscreen;
    var touchDevice = window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
    function inFullscreen() {
        return !!(document.fullscreenElement || document.webkitFullscreenElement) ||
            window.matchMedia('(display-mode: fullscreen)').matches;
    }
    function showFullscreenButton() {
        fullscreenButton.hidden = !requestFullscreen || !(document.fullscreenEnabled || document.webkitFullscreenEnabled) ||
            inFullscreen() || brumblet.frames === 0 || !!brumblet.failure;
    }
    fullscreenButton.addEventListener('click', function () {
        // The whole page, so that its notices stay visible over the game.
        Promise.resolve(requestFullscreen.call(root, { navigationUI: 'hide' }))
            .then(function () {
                if (touchDevice && screen.orientation && screen.orientation.lock) return screen.orientation.lock('landscape');
            })
            .catch(noop)
            .then(function () { canvas.focus({ preventScroll: true }); });
    });
    document.addEventListener('fullscreenchange', showFullscreenButton);
    document.addEventListener('webkitfullscreenchange', showFullscreenButton);

    // --- loading -----------------------------------------------------------------------------------

    function showProgress(fraction, text) {
        loading.classList.toggle('indeterminate', fraction === null);
        if (fraction !== null) loadingFill.style.width = Math.round(Math.max(0, Math.min(1, fraction)) * 100) + '%';
        loadingText.textContent = text;
    }
    showProgress(null, 'Loading the game…');

    var bytesSeen = false;
    function megabytes(bytes) {
        return (bytes / 1048576).toFixed(1);
    }

    function started() {
        brumblet.firstFrameAt = performance.now();
        loading.hidden = true;
        setState('running');
        canvas.focus({ preventScroll: true });
        showFullscreenButton();
        probeIndexedDB(function (ok) {
            if (!ok) notice('This browser mode keeps no saved progress: it will be lost when the page closes.', null, null, 12);
        });
        registerServiceWorker();
    }

    // Loads and failures before the first frame stop the page; later ones are the game's to report.
    window.addEventListener('error', function (e) {
        if (brumblet.frames > 0) return;
        if (e.filename && e.filename.indexOf(location.origin) !== 0) return;
        fail('The game could not be loaded', (e.message || 'an error') + '. Check the connection and reload.');
    });
    window.addEventListener('unhandledrejection', function (e) {
        if (brumblet.frames > 0) return;
        fail('The game could not be loaded', String(e.reason && e.reason.message || e.reason) + '. Check the connection and reload.');
    });

    var parsed = window.brumbletArguments(location.search);
    if (parsed.ignored.length) console.warn('brumblet: page options ignored: ' + parsed.ignored.join(', '));

    var Module = (window.Module = {
        canvas: canvas,
        arguments: parsed.args,
        pixelRatioCap: pixelRatioCap(),
        totalDependencies: 0,
        // Every file of a build carries its id, so that no cache can mix two builds.
        locateFile: function (path, prefix) {
            return (prefix || '') + path + (/^data:|\?/.test(path) ? '' : '?v=' + encodeURIComponent(BUILD));
        },
        print: function (text) {
            if (arguments.length > 1) text = Array.prototype.slice.call(arguments).join(' ');
            brumblet.lines.push(text);
            if (brumblet.lines.length > LINES_KEPT) brumblet.lines.shift();
            console.log(text);
        },
        printErr: function (text) {
            if (arguments.length > 1) text = Array.prototype.slice.call(arguments).join(' ');
            brumblet.errors.push(text);
            if (brumblet.errors.length > LINES_KEPT) brumblet.errors.shift();
            console.warn(text);
        },
        // The data download reports its bytes; the bar follows them.
        setStatus: function (text) {
            if (brumblet.frames > 0 || brumblet.failure || !text) return;
            var m = /^Downloading data\.\.\. \(([\d.]+)\/([\d.]+)\)/.exec(text);
            if (m && Number(m[2]) > 0) {
                var done = Number(m[1]), total = Number(m[2]);
                bytesSeen = true;
                if (done >= total) showProgress(1, 'Starting…');
                else showProgress(done / total, 'Loading the town… ' + megabytes(done) + ' of ' + megabytes(total) + ' MB');
            } else if (/^Running/.test(text)) {
                showProgress(1, 'Starting…');
            }
        },
        monitorRunDependencies: function (left) {
            this.totalDependencies = Math.max(this.totalDependencies, left);
            // Dependencies come and go in any order: they only say that loading goes on.
            if (bytesSeen || brumblet.frames > 0 || brumblet.failure || left === 0) return;
            showProgress(null, 'Loading the game…');
        },
        onAbort: function (what) {
            var reason = String(what || 'unknown error');
            if (brumblet.frames > 0) fail('The game has stopped', reason + '. Reload to play on; saved progress is kept.');
            else fail('The game could not be loaded', reason + '. Check the connection and reload.');
        },
        onGameFrame: function (frameNumber, workMs) {
            var first = brumblet.frames === 0;
            brumblet.frames = frameNumber;
            brumblet.work.push(workMs);
            if (brumblet.work.length > WORK_KEPT) brumblet.work.shift();
            if (first) started();
        },
    });

    var script = document.createElement('script');
    script.src = Module.locateFile('brumblet.js', '');
    script.onerror = function () {
        fail('The game could not be loaded', 'Its files did not arrive. Check the connection and reload.');
    };
    document.body.appendChild(script);

    // --- saves and the offline copy ------------------------------------------------------------

    function probeIndexedDB(done) {
        var name = 'brumblet-page-probe';
        try {
            var request = window.indexedDB.open(name);
            request.onsuccess = function () {
                request.result.close();
                window.indexedDB.deleteDatabase(name);
                done(true);
            };
            request.onerror = function (e) {
                e.preventDefault();
                done(false);
            };
        } catch (e) {
            done(false);
        }
    }

    // The worker installs after the first frame, so its copy of the files does not compete with
    // the game's own download. A new build waits until the player chooses to switch (a reload
    // mid-mission would lose the mission); otherwise it takes over when every tab has closed.
    function registerServiceWorker() {
        if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
        var sw = navigator.serviceWorker;
        var hadController = !!sw.controller;
        var asked = false;
        sw.addEventListener('controllerchange', function () {
            if (!hadController) {
                hadController = true; // the first install took this page over: same build
                return;
            }
            if (asked) location.reload();
            else notice('The game was updated in another window.', 'Reload', function () { location.reload(); });
        });
        sw.register('sw.js').then(function (registration) {
            function offer(worker) {
                notice('A new version of the game is ready.', 'Update', function () {
                    asked = true;
                    noticeBox.hidden = true;
                    worker.postMessage('take-over');
                });
            }
            if (registration.waiting && hadController) offer(registration.waiting);
            registration.addEventListener('updatefound', function () {
                var worker = registration.installing;
                if (!worker) return;
                worker.addEventListener('statechange', function () {
                    if (worker.state === 'installed' && sw.controller) offer(worker);
                });
            });
            // An installed game is resumed more often than reloaded: look for a new build then.
            var lastCheck = Date.now();
            document.addEventListener('visibilitychange', function () {
                if (document.visibilityState !== 'visible' || Date.now() - lastCheck < 600000) return;
                lastCheck = Date.now();
                registration.update().catch(noop);
            });
            return sw.ready;
        }).then(function () {
            return caches.has('brumblet-' + BUILD);
        }).then(function (has) {
            brumblet.offlineReady = has;
        }).catch(function (e) {
            console.warn('brumblet: no offline copy: ' + (e && e.message || e));
        });
    }
})();
