// The window's keys: Tab and Shift+Tab around the three controls and nowhere else, the
// button's access key by the window's rule, and the output box's own keys. Every other key is
// the browser's, as in a read-only text area.

Page.keys = function (ui, convert) {
  const core = ui.core;
  const el = ui.el;
  const order = ui.form.tabOrder;
  const viewKeys = {
    ArrowLeft: core.Key.Left, ArrowRight: core.Key.Right, ArrowUp: core.Key.Up,
    ArrowDown: core.Key.Down, PageUp: core.Key.PageUp, PageDown: core.Key.PageDown,
    Home: core.Key.Home, End: core.Key.End, Insert: core.Key.Insert,
  };
  const tab = (event) => {
    event.preventDefault();
    const at = order.indexOf(document.activeElement);
    const next = at < 0 ? 0 : (at + (event.shiftKey ? order.length - 1 : 1)) % order.length;
    order[next].focus();
  };
  // In the output box: the menu's keys, and the keys the core takes (Ctrl+C is the browser's
  // copy event, which takes the core's text).
  const outputKey = (event) => {
    const control = event.ctrlKey;
    if (control && (event.key === 'c' || event.key === 'C')) {
      return;
    }
    if (event.key === 'ContextMenu' || (event.shiftKey && event.key === 'F10')) {
      event.preventDefault();
      ui.view.contextMenu(0, 0, true);
      return;
    }
    const key = control && (event.key === 'a' || event.key === 'A') ? core.Key.A :
      viewKeys[event.key];
    // A key the core refuses (Ctrl+PageDown, Insert, Ctrl+Shift+A...) is the browser's.
    if (key !== undefined && ui.view.key(key, control, event.shiftKey)) {
      ui.clipboard.deliver();
      if (!event.altKey) {
        event.preventDefault();
      }
    }
  };
  document.addEventListener('keydown', (event) => {
    if (!el.menu.hidden || el.failure.open) {
      return;
    }
    // WebKitGTK names Shift+Tab "Unidentified": its code says what it is.
    const isTab = event.key === 'Tab' || event.code === 'Tab' || event.keyCode === 9;
    if (isTab && !event.ctrlKey && !event.altKey && !event.metaKey) {
      tab(event);
    } else if (event.key.length === 1 && !event.metaKey &&
               core.pressesAccessKey(event.key, event.altKey, event.ctrlKey,
                                     document.activeElement === el.button)) {
      event.preventDefault();
      convert();
    } else if (document.activeElement === el.reader) {
      outputKey(event);
    }
  }, true);
};
