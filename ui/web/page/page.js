// The page's half of the window: it builds the form from the rules the C++ side gives, turns
// the browser's events into calls on the output box's core, and draws what the core asks for
// on a canvas. Every decision about the output box is the core's. The page's script is these
// files, one for each concern, joined in strict mode in the order the build lists them; each
// adds to Page.
//
//   page.js     the start: the elements, the Convert press, installation
//   form.js     the font, the controls' places, captions and names
//   canvas.js   the output box's platform: drawing, scroll bar, caret, timer, density
//   reader.js   what a screen reader reads, and the clipboard
//   keys.js     the window's keys
//   pointer.js  mouse, wheel, finger and scroll bar on the output box
//   menu.js     the context menu, and the failure box

const Page = {};

// Before the core has started, the input box takes typing and pastes as it will afterwards,
// and a press of the button (or a key that may be its access key) is kept: the button shows
// that it is busy, and the press converts once the core is there. Taken by the start.
Page.early = (() => {
  const button = document.getElementById('ConvertButton');
  let clicked = false;
  const keys = [];
  const click = () => {
    clicked = true;
    button.setAttribute('aria-busy', 'true');
    document.documentElement.classList.add('starting');
  };
  const keydown = (event) => {
    if (event.key.length === 1 && !event.metaKey) {
      keys.push({key: event.key, alt: event.altKey, control: event.ctrlKey,
                 onButton: document.activeElement === button});
    }
  };
  button.addEventListener('click', click);
  document.addEventListener('keydown', keydown, true);
  return {
    // Whether anything before the start pressed the button, as core's rule for its access
    // key has it; the watch ends.
    end(core) {
      button.removeEventListener('click', click);
      document.removeEventListener('keydown', keydown, true);
      button.removeAttribute('aria-busy');
      document.documentElement.classList.remove('starting');
      return clicked || keys.some((k) => core.pressesAccessKey(k.key, k.alt, k.control,
                                                               k.onButton));
    },
  };
})();

// Emscripten's Module, which its script takes up: once the core has started, the page
// measures its font (the font it carries comes first) and lays the form out.
var Module = {
  onRuntimeInitialized() {
    const start = () => Page.start(Module);
    document.fonts.load(Module.font(Module.fontHeight())).then(start, start);
  },
};

Page.elements = function () {
  const $ = (selector) => document.querySelector(selector);
  const output = $('#OutputMemo');
  const bar = output.querySelector('.bar');
  return {
    form: $('#form'), input: $('#InputMemo'), button: $('#ConvertButton'), output,
    canvas: output.querySelector('canvas'), bar, barInner: bar.firstElementChild,
    caret: output.querySelector('.caret'), reader: output.querySelector('.reader'),
    menu: $('#menu'), failure: $('#failure'), failureCaption: $('#failureCaption'),
    failureText: $('#failureText'),
  };
};

// The number of line breaks in text.
Page.lineBreaks = function (text) {
  let count = 0;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) {
    ++count;
  }
  return count;
};

// The room a text of length UTF-16 units may need in the core's input buffer: a unit is at
// most three bytes of UTF-8 (a pair of them four), and a line break, one unit, becomes the
// two bytes of CR LF.
Page.worstCaseRoom = (length) => length * 3;

// The Convert press: the box's text as UTF-8 in the core's input buffer, which has room for
// every line break to become CR LF there (the core widens them in place). The buffer is
// never moved, and the output shown before goes first, so the page's memory stays as it is
// from one press to the next. The engine writes the codes straight into the buffer, sized
// for the worst case without a pass over the text.
Page.convert = function (ui) {
  const encoder = new TextEncoder();
  return () => {
    const text = ui.el.input.value;
    const worst = Page.worstCaseRoom(text.length);
    const at = ui.view.clearOutputForInput(worst);
    if (at !== 0 || worst === 0) {
      ui.view.convert(encoder.encodeInto(text, Module.HEAPU8.subarray(at, at + worst)).written);
    } else {
      Page.convertMeasured(ui, encoder, text);
    }
  };
};

// Where the worst case's room cannot be had, a text that fits may still be converted: its
// codes are encoded first, then copied into a buffer of their size and the line breaks'.
Page.convertMeasured = function (ui, encoder, text) {
  let codes;
  try {
    codes = encoder.encode(text);
  } catch (e) {
    ui.view.reportOutOfMemory();
    return;
  }
  const room = codes.length + Page.lineBreaks(text);
  const at = ui.view.clearOutputForInput(room);
  if (at === 0) {
    ui.view.reportOutOfMemory();
    return;
  }
  Module.HEAPU8.set(codes, at);
  ui.view.convert(codes.length);
};

// Installable and offline once served (a page opened from a file can have neither): the
// manifest names the app, and the service worker keeps the page for the next visit.
Page.install = function () {
  if (location.protocol === 'http:' || location.protocol === 'https:') {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.appendChild(manifest);
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.register('sw.js').catch(() => {});
    }
  }
};

Page.start = function (core) {
  const el = Page.elements();
  const ui = {core, el};
  ui.form = Page.buildForm(core, el);
  document.title = core.caption();
  ui.platform = Page.platform(ui);
  ui.view = new core.WebWindow(ui.platform);
  ui.menu = Page.menu(ui);
  ui.failure = Page.failure(el);
  ui.reader = Page.reader(ui);
  ui.clipboard = Page.clipboard(ui);
  ui.pointer = Page.pointer(ui);
  const convert = Page.convert(ui);
  el.button.addEventListener('click', convert);
  Page.keys(ui, convert);
  Page.fitCanvas(ui);
  Page.install();
  if (document.activeElement === document.body) {
    el.input.focus();
  }
  document.body.dataset.ready = 'true';
  // When a press first converts, for anyone timing the page's start.
  performance.mark('text2durvanik-ready');
  if (Page.early.end(core)) {
    convert();
  }
};
