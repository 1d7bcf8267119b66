// The browser's own floor for the page benchmark: a wasm module that makes a WebGL 2 context and
// clears it every display frame, reporting its frames through the same hook as the game.
#include <GLES3/gl3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

static int frame = 0;

static void Tick(void) {
    glClearColor(0.4f, 0.6f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ++frame;
    EM_ASM({ if (Module["onGameFrame"]) Module["onGameFrame"]($0, 0); }, frame);
}

int main(void) {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = emscripten_webgl_create_context("#canvas", &attrs);
    if (gl <= 0) return 1;
    emscripten_webgl_make_context_current(gl);
    emscripten_set_main_loop(Tick, 0, 0);
    return 0;
}
