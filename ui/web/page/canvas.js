// The output box's platform on the page: what the core asks of a toolkit (drawing, the scroll
// bar, the caret, a timer, the mouse's capture), done with a canvas and a few elements. The
// core calls these as the methods of the object Page.platform returns.

// The theme's colours of a read-only text box, by the core's names for them. Read again when
// the system turns from light to dark or back, or forced colours come or go, as the page's own
// colours are.
Page.systemColours = function (core) {
  const colours = new Map();
  const read = (colour, name) => {
    const probe = document.createElement('div');
    probe.style.color = name;
    document.body.appendChild(probe);
    colours.set(colour, getComputedStyle(probe).color);
    probe.remove();
  };
  read(core.Colour.Background, 'ButtonFace');
  read(core.Colour.Text, 'ButtonText');
  read(core.Colour.Highlight, 'Highlight');
  read(core.Colour.HighlightedText, 'HighlightText');
  return colours;
};

Page.platform = function (ui) {
  const el = ui.el;
  const form = ui.form;
  const context = form.context;
  let colours = Page.systemColours(ui.core);
  for (const query of ['(prefers-color-scheme: dark)', '(forced-colors: active)']) {
    matchMedia(query).addEventListener('change', () => {
      colours = Page.systemColours(ui.core);
      platform.invalidate();
    });
  }
  let painting = false;
  const platform = {
    scrollBar: {maximum: 0, page: 1, position: 0},
    drawingRatio: 1,
    // The first line shown, as the bar's position stands for it.
    barLine() {
      const room = el.bar.scrollHeight - el.bar.clientHeight;
      return room > 0 ? Math.round(el.bar.scrollTop / room * platform.scrollBar.maximum) : 0;
    },
    invalidate() {
      if (!painting) {
        painting = true;
        requestAnimationFrame(() => {
          painting = false;
          context.setTransform(platform.drawingRatio, 0, 0, platform.drawingRatio, 0, 0);
          context.font = form.font;
          ui.view.paint();
        });
      }
    },
    fill(x, y, width, height, colour) {
      context.fillStyle = colours.get(colour);
      context.fillRect(x, y, width, height);
    },
    drawText(x, y, text, colour) {
      context.fillStyle = colours.get(colour);
      context.fillText(text, x, y + form.metrics.ascent);
    },
    setScrollBar(maximum, pageLines, position) {
      const bar = el.bar;
      const page = Math.max(1, pageLines);
      platform.scrollBar = {maximum, page, position};
      // A tall enough inside to scroll by; very long texts share its height out evenly.
      const height = bar.clientHeight;
      const inside = Math.min(1e7, height * (maximum + page) / page);
      el.barInner.style.height = Math.max(height, Math.round(inside)) + 'px';
      // Moved only where it stands for another line: a scroll the bar is making itself (a
      // smooth one, or a finger's momentum) goes on undisturbed.
      if (platform.barLine() !== position) {
        const room = bar.scrollHeight - bar.clientHeight;
        bar.scrollTop = maximum > 0 ? Math.round(position / maximum * room) : 0;
      }
    },
    captureMouse(capture) {
      ui.pointer.capture(capture);
    },
    showMenu(items, x, y) {
      ui.menu.open(items, x, y);
    },
    tellAssistiveTechnology() {
      ui.reader.follow();
    },
    showFailure(caption, text) {
      ui.failure.show(caption, text);
    },
  };
  return Object.assign(platform, Page.caretAndTimer(ui));
};

// How a text box's caret blinks: on and off every half second or so, until nothing has moved
// it for as long as the core says, when it rests, shown, as the browsers' own text boxes' do.
Page.kCaretBlink = 530;

// The caret, blinking as a text box's does, and the core's timer. Shown and hidden by its
// opacity, which changes nothing a screen reader follows; with less motion asked for, it does
// not blink.
Page.caretAndTimer = function (ui) {
  const caret = ui.el.caret;
  const lessMotion = matchMedia('(prefers-reduced-motion: reduce)');
  let timer = 0;
  let blink = 0;
  return {
    showCaret(x, y, width, height) {
      Object.assign(caret.style, {
        left: x + 'px', top: y + 'px', width: Math.max(1, width) + 'px', height: height + 'px',
      });
      caret.hidden = false;
      caret.style.opacity = 1;
      clearInterval(blink);
      if (lessMotion.matches) {
        return;
      }
      const rest = performance.now() + ui.core.caretBlinksFor();
      blink = setInterval(() => {
        const resting = performance.now() >= rest;
        caret.style.opacity = resting || caret.style.opacity === '0' ? 1 : 0;
        if (resting) {
          clearInterval(blink);
        }
      }, Page.kCaretBlink);
    },
    hideCaret() {
      clearInterval(blink);
      caret.hidden = true;
    },
    startAutoScrollTimer(milliseconds) {
      clearInterval(timer);
      timer = setInterval(() => ui.view.autoScrollTick(), milliseconds);
    },
    stopAutoScrollTimer() {
      clearInterval(timer);
      timer = 0;
    },
  };
};

// The font's advances and the row height for the core, and the canvas kept sharp: it has a
// pixel of its own for every pixel of the screen, at every zoom and on a screen of any
// density. The engine says when the device pixels under it change (or, where it cannot, the
// page asks again after each change of the ratio), and the backing store follows.
Page.fitCanvas = function (ui) {
  const el = ui.el;
  const form = ui.form;
  const platform = ui.platform;
  // Only the characters the output box can show: a canvas measures each one slowly.
  const advances = new Array(256).fill(0);
  for (const c of ui.core.measuredCharacters()) {
    advances[c.charCodeAt(0)] = form.context.measureText(c).width;
  }
  ui.view.setMetrics(advances, form.metrics.height);

  const fit = (devicePixels) => {
    // The bar as wide as its scroll bar; on a touch screen over the whole box, its scroll bar
    // (none, where the engine lays it over the content) beside the text.
    const barWidth = el.bar.offsetWidth - el.bar.clientWidth || (form.touchScreen ? 0 : 17);
    if (!form.touchScreen) {
      el.bar.style.width = barWidth + 'px';
    }
    const width = el.output.clientWidth - barWidth;
    const height = el.output.clientHeight;
    const ratio = window.devicePixelRatio || 1;
    el.canvas.style.width = width + 'px';
    el.canvas.style.height = height + 'px';
    // The engine's own count of device pixels where it agrees with the ratio (to within the
    // pixel it snaps to); Chromium's emulation of another density reports CSS pixels there.
    const agrees = devicePixels && Math.abs(devicePixels[0] - width * ratio) <= 1 &&
                   Math.abs(devicePixels[1] - height * ratio) <= 1;
    const pixels = agrees ? devicePixels : [Math.round(width * ratio), Math.round(height * ratio)];
    if (pixels[0] !== el.canvas.width || pixels[1] !== el.canvas.height) {
      [el.canvas.width, el.canvas.height] = pixels;
    }
    platform.drawingRatio = width > 0 ? el.canvas.width / width : ratio;
    ui.view.resize(width, height);
    platform.invalidate();
  };
  fit();
  Page.followDensity(el.canvas, fit);
  // A phone's form follows its screen: turned, or with the browser's bars shown or hidden.
  if (form.phone) {
    addEventListener('resize', () => {
      form.layOut();
      fit();
    });
  }
};

// Calls fit whenever the device pixels under canvas change, with their count where the engine
// gives it.
Page.followDensity = function (canvas, fit) {
  const watchRatio = () => {
    const ratio = window.devicePixelRatio || 1;
    matchMedia('(resolution: ' + ratio + 'dppx)').addEventListener('change', () => {
      fit();
      watchRatio();
    }, {once: true});
  };
  watchRatio();
  if ('ResizeObserver' in window) {
    const observer = new ResizeObserver((entries) => {
      const size = entries[0].devicePixelContentBoxSize;
      if (size && size[0] && canvas.style.width) {
        fit([size[0].inlineSize, size[0].blockSize]);
      }
    });
    try {
      observer.observe(canvas, {box: 'device-pixel-content-box'});
    } catch (e) {
      // An engine without that box: the ratio's changes above do.
    }
  }
};
