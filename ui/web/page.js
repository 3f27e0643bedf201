// The page's half of the window: it builds the form from the rules the C++ side gives, turns
// the browser's events into calls on the output box's core, and draws what the core asks for
// on a canvas. Every decision about the output box is the core's.

// The page measures its font before it lays the form out: the font it carries comes first.
Module['onRuntimeInitialized'] = function () {
  document.fonts.load(pageFont(Module, Module.fontHeight())).then(() => startPage(Module), () => startPage(Module));
};

// The ascent and the height of "0" in the page's font: worked out from the carried face's own
// metrics where it loaded, as every engine would then measure it alike, else measured.
function fontMetrics(context) {
  const style = getComputedStyle(document.documentElement);
  const metric = (name) => Number(style.getPropertyValue(name));
  const units = metric('--font-units');
  if (units > 0 && document.fonts.check(context.font)) {
    const size = parseFloat(context.font);
    const ascent = size * metric('--font-ascent') / units;
    const descent = size * metric('--font-descent') / units;
    return [Math.round(ascent), Math.round(ascent + descent)];
  }
  const zero = context.measureText('0');
  return [Math.round(zero.fontBoundingBoxAscent),
          Math.round(zero.fontBoundingBoxAscent + zero.fontBoundingBoxDescent)];
}

// A font of size pixels in the face the page carries, so that every browser lays the form out
// alike; the design font and the system's sans-serif for letters the face lacks.
function pageFont(core, size) {
  return size + 'px "DejaVu Sans", "' + core.fontFamily() + '", sans-serif';
}

// Below this size a phone zooms the page when a text box takes the focus.
const kReadableFontHeight = 16;

function startPage(core) {
  'use strict';
  const $ = (selector) => document.querySelector(selector);
  const form = $('#form');
  const input = $('#InputMemo');
  const button = $('#ConvertButton');
  const output = $('#OutputMemo');
  const canvas = output.querySelector('canvas');
  const bar = output.querySelector('.bar');
  const barInner = bar.firstElementChild;
  const caret = output.querySelector('.caret');
  const reader = output.querySelector('.reader');
  const menu = $('#menu');
  const failure = $('#failure');
  const order = [input, button, reader];

  // A caption as markup: "&C" underlines the access key, "&&" is one "&".
  const withAccessKey = (caption) => caption.replace(/&(&|.)/g, (_, c) =>
    c === '&' ? '&amp;' : '<u>' + c.replace(/[<>]/g, '') + '</u>');

  // A touch screen, where a finger scrolls and holds; a phone, where the form at a readable
  // size would not fit the screen's width, and so fills the screen instead, in that size.
  const context = canvas.getContext('2d');
  const touchScreen = matchMedia('(pointer: coarse)').matches;
  context.font = pageFont(core, kReadableFontHeight);
  const phone = touchScreen &&
                innerWidth < core.placeForm(fontMetrics(context)[1]).width;
  document.documentElement.classList.toggle('touch', touchScreen);
  document.documentElement.classList.toggle('phone', phone);

  // The font, and the window scaled by the height of "0" in it.
  const font = pageFont(core, phone ? kReadableFontHeight : core.fontHeight());
  document.title = core.caption();
  // The menu and the failure box stand outside the form, and are in its font too.
  for (const element of [form, menu, failure]) {
    element.style.font = font;
  }
  context.font = font;
  const [ascent, textHeight] = fontMetrics(context);
  function layOut() {
    const placement = phone ? core.placeFormFilling(textHeight, innerWidth, innerHeight)
                            : core.placeForm(textHeight);
    form.style.width = placement.width + 'px';
    form.style.height = placement.height + 'px';
    for (const control of placement.controls) {
      Object.assign(document.getElementById(control.name).style, {
        left: control.x + 'px', top: control.y + 'px',
        width: control.width + 'px', height: control.height + 'px',
      });
    }
    return placement;
  }
  for (const control of layOut().controls) {
    const element = document.getElementById(control.name);
    if (control.caption) {
      element.innerHTML = withAccessKey(control.caption);
      element.setAttribute('aria-label', control.caption.replace(/&(&|.)/g, '$1'));
      if (control.accessKey) {
        element.setAttribute('aria-keyshortcuts', 'Alt+' + control.accessKey.toUpperCase());
      }
    }
    if (control.accessibleName) {
      (element === output ? reader : element).setAttribute('aria-label', control.accessibleName);
    }
  }

  // The theme's colours of a read-only text box, by the core's colour numbers.
  // Read again when the system turns from light to dark or back, as the page's own colours do.
  const systemColours = () => ['ButtonFace', 'ButtonText', 'Highlight', 'HighlightText'].map(
    (name) => {
      const probe = document.createElement('div');
      probe.style.color = name;
      document.body.appendChild(probe);
      const value = getComputedStyle(probe).color;
      probe.remove();
      return value;
    });
  let colours = systemColours();
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
    colours = systemColours();
    page.invalidate();
  });

  let painting = false;
  let timer = 0;
  let blink = 0;
  let scrollBar = {maximum: 0, page: 1, position: 0};
  let pointer = null;
  // The first line shown, as the bar's position stands for it.
  function barLine() {
    const room = bar.scrollHeight - bar.clientHeight;
    return room > 0 ? Math.round(bar.scrollTop / room * scrollBar.maximum) : 0;
  }
  // What the pointer presses: the canvas, or on a touch screen the bar lying over it.
  const surface = touchScreen ? bar : canvas;

  const page = {
    invalidate() {
      if (!painting) {
        painting = true;
        requestAnimationFrame(() => {
          painting = false;
          context.setTransform(drawingRatio, 0, 0, drawingRatio, 0, 0);
          context.font = font;
          window_.paint();
        });
      }
    },
    fill(x, y, width, height, colour) {
      context.fillStyle = colours[colour];
      context.fillRect(x, y, width, height);
    },
    drawText(x, y, text, colour) {
      context.fillStyle = colours[colour];
      context.fillText(text, x, y + ascent);
    },
    setScrollBar(maximum, pageLines, position) {
      scrollBar = {maximum, page: Math.max(1, pageLines), position};
      // A tall enough inside to scroll by; very long texts share its height out evenly.
      const height = bar.clientHeight;
      const inside = Math.min(1e7, height * (maximum + scrollBar.page) / scrollBar.page);
      barInner.style.height = Math.max(height, Math.round(inside)) + 'px';
      // Moved only where it stands for another line: a scroll the bar is making itself (a
      // smooth one, or a finger's momentum) goes on undisturbed.
      if (barLine() !== position) {
        const room = bar.scrollHeight - bar.clientHeight;
        bar.scrollTop = maximum > 0 ? Math.round(position / maximum * room) : 0;
      }
    },
    showCaret(x, y, width, height) {
      Object.assign(caret.style, {
        left: x + 'px', top: y + 'px', width: Math.max(1, width) + 'px', height: height + 'px',
      });
      caret.hidden = false;
      clearInterval(blink);
      blink = setInterval(() => { caret.hidden = !caret.hidden; }, 530);
    },
    hideCaret() {
      clearInterval(blink);
      caret.hidden = true;
    },
    startTimer(milliseconds) {
      clearInterval(timer);
      timer = setInterval(() => window_.timerTick(), milliseconds);
    },
    stopTimer() {
      clearInterval(timer);
      timer = 0;
    },
    captureMouse(capture) {
      if (pointer === null) {
        return;
      }
      if (capture) {
        surface.setPointerCapture(pointer);
      } else if (surface.hasPointerCapture(pointer)) {
        surface.releasePointerCapture(pointer);
      }
    },
    showMenu(items, x, y) {
      openMenu(items, x, y);
    },
    tellAssistiveTechnology() {
      followCaret();
    },
    showFailure(caption, text) {
      $('#failureCaption').textContent = caption;
      $('#failureText').textContent = text;
      const back = document.activeElement;
      failure.addEventListener('close', () => back && back.focus(), {once: true});
      failure.showModal();
    },
  };
  const window_ = new core.WebWindow(page);

  // The font's advances and the row height, and the box's drawing area.
  const advances = [];
  for (let code = 0; code < 256; ++code) {
    advances.push(code < 32 || code === 127 ? 0 : context.measureText(String.fromCharCode(code)).width);
  }
  window_.setMetrics(advances, textHeight);
  // The canvas has a pixel of its own for every pixel of the screen, at every zoom and on a
  // screen of any density: the engine says when the device pixels under it change (or, where
  // it cannot, the page asks again after each change of the ratio), and the backing store
  // follows.
  let drawingRatio = 1;
  function fitCanvas(devicePixels) {
    // The bar as wide as its scroll bar; on a touch screen over the whole box, its scroll bar
    // (none, where the engine lays it over the content) beside the text.
    const barWidth = bar.offsetWidth - bar.clientWidth || (touchScreen ? 0 : 17);
    if (!touchScreen) {
      bar.style.width = barWidth + 'px';
    }
    const width = output.clientWidth - barWidth;
    const height = output.clientHeight;
    const ratio = window.devicePixelRatio || 1;
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    // The engine's own count of device pixels where it agrees with the ratio (to within the
    // pixel it snaps to); Chromium's emulation of another density reports CSS pixels there.
    const computed = [Math.round(width * ratio), Math.round(height * ratio)];
    const agrees = devicePixels && Math.abs(devicePixels[0] - width * ratio) <= 1 &&
                   Math.abs(devicePixels[1] - height * ratio) <= 1;
    const pixels = agrees ? devicePixels : computed;
    if (pixels[0] !== canvas.width || pixels[1] !== canvas.height) {
      [canvas.width, canvas.height] = pixels;
    }
    drawingRatio = width > 0 ? canvas.width / width : ratio;
    window_.resize(width, height);
    page.invalidate();
  }
  fitCanvas();
  // A phone's form follows its screen: turned, or with the browser's bars shown or hidden.
  if (phone) {
    addEventListener('resize', () => {
      layOut();
      fitCanvas();
    });
  }
  function watchRatio() {
    const ratio = window.devicePixelRatio || 1;
    matchMedia('(resolution: ' + ratio + 'dppx)').addEventListener('change', () => {
      fitCanvas();
      watchRatio();
    }, {once: true});
  }
  watchRatio();
  if ('ResizeObserver' in window) {
    const observer = new ResizeObserver((entries) => {
      const size = entries[0].devicePixelContentBoxSize;
      if (size && size[0] && canvas.style.width) {
        fitCanvas([size[0].inlineSize, size[0].blockSize]);
      }
    });
    try {
      observer.observe(canvas, {box: 'device-pixel-content-box'});
    } catch (e) {
      // An engine without that box: the ratio's changes above do.
    }
  }

  // What assistive technology reads: the lines around the caret, with the caret and the
  // selection where the core has them.
  function followCaret() {
    const around = window_.around(20);
    if (!around) {
      return;
    }
    if (reader.value !== around.text) {
      reader.value = around.text;
    }
    const clamp = (offset) => Math.max(0, Math.min(around.text.length, offset - around.start));
    const backward = around.caret < around.anchor;
    reader.setSelectionRange(clamp(Math.min(around.caret, around.anchor)),
                             clamp(Math.max(around.caret, around.anchor)),
                             backward ? 'backward' : 'forward');
  }

  // The Convert press: the box's text as UTF-8; the core makes every line break CR LF.
  const encoder = new TextEncoder();
  function convert() {
    let codes;
    try {
      codes = encoder.encode(input.value);
    } catch (e) {
      window_.reportOutOfMemory();
      return;
    }
    const at = window_.inputBuffer(codes.length);
    if (at === 0 && codes.length > 0) {
      return; // the failure box is up
    }
    Module.HEAPU8.set(codes, at);
    window_.convert();
  }
  button.addEventListener('click', convert);

  // The window's keys: Tab and Shift+Tab around the three controls and nowhere else, the
  // button's access key by the window's rule, and the output box's own keys.
  const viewKeys = {
    ArrowLeft: 0, ArrowRight: 1, ArrowUp: 2, ArrowDown: 3, PageUp: 4, PageDown: 5,
    Home: 6, End: 7, Insert: 10,
  };
  document.addEventListener('keydown', (event) => {
    if (!menu.hidden || failure.open) {
      return;
    }
    const active = document.activeElement;
    // WebKitGTK names Shift+Tab "Unidentified": its code says what it is.
    const tab = event.key === 'Tab' || event.code === 'Tab' || event.keyCode === 9;
    if (tab && !event.ctrlKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      const at = order.indexOf(active);
      const next = at < 0 ? 0 : (at + (event.shiftKey ? order.length - 1 : 1)) % order.length;
      order[next].focus();
      return;
    }
    if (event.key.length === 1 && !event.metaKey &&
        core.pressesAccessKey(event.key, event.altKey, event.ctrlKey, active === button)) {
      event.preventDefault();
      convert();
      return;
    }
    if (active !== reader) {
      return;
    }
    const control = event.ctrlKey;
    if ((control && (event.key === 'c' || event.key === 'C')) ||
        (control && event.key === 'Insert')) {
      // The copy event takes it, with the core's text.
      if (event.key === 'Insert') {
        event.preventDefault();
        document.execCommand('copy');
      }
      return;
    }
    if (event.key === 'ContextMenu' || (event.shiftKey && event.key === 'F10')) {
      event.preventDefault();
      window_.contextMenu(0, 0, true);
      return;
    }
    // The box's own keys; every other key is the browser's, as in a read-only text area
    // (which the reader is: nothing typed, deleted or pasted changes it).
    const key = control && (event.key === 'a' || event.key === 'A') ? 8 : viewKeys[event.key];
    if (key !== undefined) {
      window_.key(key, control, event.shiftKey);
      if (!event.altKey) {
        event.preventDefault();
      }
    }
  }, true);

  // The longest copy the page takes on: the longest text this engine's strings can hold, found
  // once by joining strings to themselves (the engines join long strings without copying them,
  // so this costs nothing to speak of), and never more than V8's 2^29 - 24 characters. Firefox
  // and WebKit hold longer strings, but a copy of 791 million characters took them more than
  // two minutes and 1.5 GB without arriving. A longer copy is refused before its text is made.
  let longest = 0;
  function longestCopy() {
    if (longest === 0) {
      const doubled = ['x'];
      try {
        for (;;) {
          const last = doubled[doubled.length - 1];
          doubled.push(last + last);
        }
      } catch (e) {
        // the engine's limit
      }
      let text = '';
      for (let i = doubled.length - 1; i >= 0; --i) {
        try {
          text += doubled[i];
        } catch (e) {
          // too long with this piece: go on with the smaller ones
        }
      }
      longest = Math.min(text.length, 2 ** 29 - 24);
    }
    return longest;
  }
  document.addEventListener('copy', (event) => {
    if (document.activeElement === reader) {
      event.preventDefault();
      const text = window_.copy(longestCopy());
      if (text !== '') {
        event.clipboardData.setData('text/plain', text);
      }
    }
  });
  for (const type of ['cut', 'paste', 'drop', 'beforeinput']) {
    reader.addEventListener(type, (event) => event.preventDefault());
  }

  // The Menu key and Shift+F10 open the page's menu (above); Firefox would then open its own
  // over it, on the focused reader or, pressed again, on the page's menu.
  reader.addEventListener('contextmenu', (event) => event.preventDefault());
  menu.addEventListener('contextmenu', (event) => event.preventDefault());
  reader.addEventListener('focus', () => window_.focusIn());
  reader.addEventListener('blur', () => window_.focusOut());

  // The mouse on the output box.
  const place = (event) => {
    const r = canvas.getBoundingClientRect();
    return [event.clientX - r.left, Math.round(event.clientY - r.top)];
  };
  // A finger is not a mouse: it scrolls (the engine scrolls the bar under it, with its
  // momentum), a tap puts the caret down, and a finger held still selects the word under it
  // and offers the menu.
  const kHoldTime = 500;
  const kHoldDistance = 10;
  let hold = null;
  function endHold() {
    if (hold) {
      clearTimeout(hold.timer);
      hold = null;
    }
  }
  function touchDown(event) {
    endHold();
    const at = place(event);
    hold = {
      x: event.clientX, y: event.clientY, at,
      timer: setTimeout(() => {
        hold = null;
        reader.focus();
        window_.touchHold(...at);
      }, kHoldTime),
    };
  }
  function touchUp(event) {
    if (hold && event.type === 'pointerup') {
      endHold();
      reader.focus();
      window_.mousePress(...place(event), false, event.timeStamp);
      window_.mouseRelease();
    }
    endHold();
  }
  surface.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch') {
      touchDown(event);
      return;
    }
    // On a touch screen's bar, a mouse on its scroll bar is the scroll bar's.
    if (event.button !== 0 || (surface === bar && event.offsetX >= bar.clientWidth)) {
      return;
    }
    event.preventDefault();
    reader.focus();
    pointer = event.pointerId;
    const [x, y] = place(event);
    window_.mousePress(x, y, event.shiftKey, event.timeStamp);
  });
  surface.addEventListener('pointermove', (event) => {
    if (event.pointerType === 'touch') {
      if (hold && Math.hypot(event.clientX - hold.x, event.clientY - hold.y) > kHoldDistance) {
        endHold();
      }
    } else if (event.buttons & 1) {
      const [x, y] = place(event);
      window_.mouseMove(x, y);
    }
  });
  surface.addEventListener('pointerup', (event) => {
    if (event.pointerType === 'touch') {
      touchUp(event);
    } else if (event.button === 0) {
      window_.mouseRelease();
      pointer = null;
    }
  });
  // The engine took the touch for a scroll.
  surface.addEventListener('pointercancel', endHold);
  surface.addEventListener('lostpointercapture', (event) => {
    if (event.pointerType !== 'touch') {
      window_.mouseRelease();
    }
  });
  canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    const lines = event.deltaMode === 1 ? event.deltaY : event.deltaY / 100 * 3;
    window_.scrollLines(lines < 0 ? Math.floor(lines) : Math.ceil(lines));
  }, {passive: false});
  surface.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    // A finger held still opens the menu by the page's own timing, as above.
    if (event.pointerType === 'touch' || hold) {
      return;
    }
    reader.focus();
    const [x, y] = place(event);
    window_.contextMenu(x, y, false);
  });
  bar.addEventListener('scroll', () => {
    endHold();
    const line = barLine();
    if (line !== scrollBar.position) {
      window_.scrollTo(line);
    }
  });

  // The context menu: the core's two commands, with their access keys.
  function openMenu(items, x, y) {
    menu.replaceChildren();
    for (const item of items) {
      const entry = document.createElement('button');
      entry.type = 'button';
      entry.tabIndex = -1;
      entry.setAttribute('role', 'menuitem');
      entry.disabled = !item.enabled;
      const label = document.createElement('span');
      label.innerHTML = withAccessKey(item.label);
      const shortcut = document.createElement('span');
      shortcut.textContent = item.shortcut;
      entry.append(label, shortcut);
      entry.addEventListener('click', () => choose(item.command));
      entry.dataset.key = (item.label.match(/&([^&])/) || [, ''])[1].toLowerCase();
      menu.appendChild(entry);
    }
    // At the point, or moved in as far as needed for the whole menu to be on screen.
    const r = canvas.getBoundingClientRect();
    menu.hidden = false;
    const left = Math.max(0, Math.min(r.left + x, innerWidth - menu.offsetWidth));
    const top = Math.max(0, Math.min(r.top + y, innerHeight - menu.offsetHeight));
    menu.style.left = (left + window.scrollX) + 'px';
    menu.style.top = (top + window.scrollY) + 'px';
    // With every entry disabled the menu itself holds the focus, so that its keys still
    // reach it.
    (menu.querySelector('button:not(:disabled)') || menu).focus();
  }
  function closeMenu() {
    if (!menu.hidden) {
      menu.hidden = true;
      reader.focus();
    }
  }
  // The focus moved to another element takes the menu with it.
  menu.addEventListener('focusout', (event) => {
    if (event.relatedTarget && !menu.contains(event.relatedTarget)) {
      menu.hidden = true;
    }
  });
  function choose(command) {
    closeMenu();
    if (command === 0) {
      document.execCommand('copy');
    } else {
      window_.menuCommand(command);
    }
  }
  menu.addEventListener('keydown', (event) => {
    const entries = [...menu.querySelectorAll('button:not(:disabled)')];
    const at = entries.indexOf(document.activeElement);
    if (event.key === 'Escape' || event.key === 'Tab') {
      closeMenu();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      const step = event.key === 'ArrowDown' ? 1 : entries.length - 1;
      if (entries.length > 0) {
        entries[(at + step) % entries.length].focus();
      }
    } else {
      const entry = entries.find((e) => e.dataset.key === event.key.toLowerCase());
      if (entry) {
        entry.click();
      } else {
        return;
      }
    }
    event.preventDefault();
    event.stopPropagation();
  });
  document.addEventListener('pointerdown', (event) => {
    if (!menu.hidden && !menu.contains(event.target)) {
      closeMenu();
    }
  }, true);

  // Installable and offline once served (a page opened from a file can have neither): the
  // manifest names the app, and the service worker keeps the page for the next visit.
  if (location.protocol === 'http:' || location.protocol === 'https:') {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.appendChild(manifest);
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.register('sw.js').catch(() => {});
    }
  }

  input.focus();
  document.body.dataset.ready = 'true';
}
