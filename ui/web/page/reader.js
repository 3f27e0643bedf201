// What a screen reader reads of the output box, and the clipboard.

// The reader: a read-only text area over the output box, present and focused but not seen,
// holding the lines around the core's caret, with its caret and selection where the core has
// them. Nothing typed, deleted, pasted or dropped there changes it.
Page.reader = function (ui) {
  const reader = ui.el.reader;
  for (const type of ['cut', 'paste', 'drop', 'beforeinput']) {
    reader.addEventListener(type, (event) => event.preventDefault());
  }
  // The Menu key and Shift+F10 open the page's menu; Firefox would then open its own over it,
  // on the focused reader or, pressed again, on the page's menu.
  for (const element of [reader, ui.el.menu]) {
    element.addEventListener('contextmenu', (event) => event.preventDefault());
  }
  reader.addEventListener('focus', () => ui.view.focusIn());
  reader.addEventListener('blur', () => ui.view.focusOut());
  return {
    follow() {
      const around = ui.view.around(20);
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
    },
  };
};

// The longest copy the page takes on: the longest text this engine's strings can hold, found
// once by joining strings to themselves (the engines join long strings without copying them,
// so this costs nothing to speak of), and never more than V8's 2^29 - 24 characters. Firefox
// and WebKit hold longer strings, but a copy of 791 million characters took them more than
// two minutes and 1.5 GB without arriving. A longer copy is refused before its text is made.
Page.longestCopy = function () {
  if (Page.longest === undefined) {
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
    Page.longest = Math.min(text.length, 2 ** 29 - 24);
  }
  return Page.longest;
};

// The clipboard. Ctrl+C in the output box is the browser's copy event, which takes the core's
// copy of the selection. A copy the core made by itself (its menu's Copy, Ctrl+Insert) goes
// through the clipboard API, or where the page has none or may not use it, through a copy
// event of its own.
Page.clipboard = function (ui) {
  let pending = null;
  document.addEventListener('copy', (event) => {
    const text = pending !== null ? pending : document.activeElement === ui.el.reader ?
      ui.view.copy(Page.longestCopy()) : null;
    pending = null;
    if (text !== null) {
      event.preventDefault();
      if (text !== '') {
        event.clipboardData.setData('text/plain', text);
      }
    }
  });
  const byEvent = (text) => {
    pending = text;
    const copied = document.execCommand('copy');
    pending = null;
    // The browser refused (no user action left to allow it, say): said, rather than left to
    // look like a copy.
    if (!copied) {
      ui.failure.show(ui.core.caption(), 'The browser did not let the page put the text on ' +
                      'the clipboard, and nothing was copied.');
    }
  };
  return {
    // Puts what the core last copied, if anything, on the clipboard.
    deliver() {
      const text = ui.view.takeCopied(Page.longestCopy());
      if (text === '') {
        return;
      }
      if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(text).catch(() => byEvent(text));
      } else {
        byEvent(text);
      }
    },
  };
};
