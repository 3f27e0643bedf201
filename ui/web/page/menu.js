// The output box's context menu: the entries the core offers, with their access keys, chosen
// by pointer, finger or key; the core carries out the choice.

Page.menu = function (ui) {
  const el = ui.el;
  const menu = el.menu;
  const close = () => {
    if (!menu.hidden) {
      menu.hidden = true;
      el.reader.focus();
    }
  };
  const choose = (command) => {
    close();
    ui.view.menuCommand(command);
    ui.clipboard.deliver();
  };
  const entryFor = (item) => {
    const entry = document.createElement('button');
    entry.type = 'button';
    entry.tabIndex = -1;
    entry.setAttribute('role', 'menuitem');
    entry.disabled = !item.enabled;
    const label = document.createElement('span');
    label.append(...Page.captionNodes(item.label, item.labelKeyAt));
    const shortcut = document.createElement('span');
    shortcut.textContent = item.shortcut;
    entry.append(label, shortcut);
    entry.addEventListener('click', () => choose(item.command));
    entry.dataset.key = item.accessKey;
    return entry;
  };
  // The focus moved to another element takes the menu with it.
  menu.addEventListener('focusout', (event) => {
    if (event.relatedTarget && !menu.contains(event.relatedTarget)) {
      menu.hidden = true;
    }
  });
  menu.addEventListener('keydown', (event) => {
    const entries = [...menu.querySelectorAll('button:not(:disabled)')];
    const at = entries.indexOf(document.activeElement);
    const entry = entries.find((e) => e.dataset.key === event.key.toLowerCase());
    if (event.key === 'Escape' || event.key === 'Tab') {
      close();
    } else if ((event.key === 'ArrowDown' || event.key === 'ArrowUp') && entries.length > 0) {
      entries[(at + (event.key === 'ArrowDown' ? 1 : entries.length - 1)) % entries.length].focus();
    } else if (entry) {
      entry.click();
    } else if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
  });
  document.addEventListener('pointerdown', (event) => {
    if (!menu.hidden && !menu.contains(event.target)) {
      close();
    }
  }, true);
  return {
    open(items, x, y) {
      menu.replaceChildren(...items.map(entryFor));
      // At the point, or moved in as far as needed for the whole menu to be on screen.
      const r = el.canvas.getBoundingClientRect();
      menu.hidden = false;
      const left = Math.max(0, Math.min(r.left + x, innerWidth - menu.offsetWidth));
      const top = Math.max(0, Math.min(r.top + y, innerHeight - menu.offsetHeight));
      menu.style.left = (left + window.scrollX) + 'px';
      menu.style.top = (top + window.scrollY) + 'px';
      // With every entry disabled the menu itself holds the focus, so that its keys still
      // reach it.
      (menu.querySelector('button:not(:disabled)') || menu).focus();
    },
  };
};

// The failure box: the window's caption and the message, the focus given back when it closes.
Page.failure = function (el) {
  return {
    show(caption, text) {
      el.failureCaption.textContent = caption;
      el.failureText.textContent = text;
      const back = document.activeElement;
      el.failure.addEventListener('close', () => back && back.focus(), {once: true});
      el.failure.showModal();
    },
  };
};
