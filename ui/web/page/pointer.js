// The mouse, the wheel and the finger on the output box, and its scroll bar. On a touch screen
// the bar lies over the whole box, so that a finger scrolls it as the engine scrolls any box,
// with its momentum; a tap puts the caret down, and a finger held still selects the word under
// it and offers the menu.

Page.kHoldTime = 500;
Page.kHoldDistance = 10;

Page.pointer = function (ui) {
  const el = ui.el;
  const form = ui.form;
  // What the pointer presses: the canvas, or on a touch screen the bar lying over it.
  const surface = form.touchScreen ? el.bar : el.canvas;
  let pointer = null;
  const place = (event) => {
    const r = el.canvas.getBoundingClientRect();
    return [event.clientX - r.left, Math.round(event.clientY - r.top)];
  };
  const touch = Page.touch(ui, place);
  surface.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch') {
      touch.down(event);
      return;
    }
    // On a touch screen's bar, a mouse on its scroll bar is the scroll bar's.
    if (event.button !== 0 || (surface === el.bar && event.offsetX >= el.bar.clientWidth)) {
      return;
    }
    event.preventDefault();
    el.reader.focus();
    pointer = event.pointerId;
    ui.view.mousePress(...place(event), event.shiftKey, event.timeStamp);
  });
  surface.addEventListener('pointermove', (event) => {
    if (event.pointerType === 'touch') {
      touch.move(event);
    } else if (event.buttons & 1) {
      ui.view.mouseMove(...place(event));
    }
  });
  surface.addEventListener('pointerup', (event) => {
    if (event.pointerType === 'touch') {
      touch.up(event);
    } else if (event.button === 0) {
      ui.view.mouseRelease();
      pointer = null;
    }
  });
  // The engine took the touch for a scroll.
  surface.addEventListener('pointercancel', touch.end);
  surface.addEventListener('lostpointercapture', (event) => {
    if (event.pointerType !== 'touch') {
      ui.view.mouseRelease();
    }
  });
  surface.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    // A finger held still opens the menu by the page's own timing.
    if (event.pointerType === 'touch' || touch.holding()) {
      return;
    }
    el.reader.focus();
    ui.view.contextMenu(...place(event), false);
  });
  Page.scrolling(ui, touch);
  return {
    capture(on) {
      if (pointer === null) {
        return;
      }
      if (on) {
        surface.setPointerCapture(pointer);
      } else if (surface.hasPointerCapture(pointer)) {
        surface.releasePointerCapture(pointer);
      }
    },
  };
};

// The wheel over the text, and the bar, whose position the view follows.
Page.scrolling = function (ui, touch) {
  ui.el.canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    ui.view.wheel(event.deltaY, event.deltaMode);
  }, {passive: false});
  ui.el.bar.addEventListener('scroll', () => {
    touch.end();
    const line = ui.platform.barLine();
    if (line !== ui.platform.scrollBar.position) {
      ui.view.scrollTo(line);
    }
  });
};

// A finger on the output box: a tap, a hold or (left to the engine) a swipe.
Page.touch = function (ui, place) {
  let hold = null;
  const end = () => {
    if (hold) {
      clearTimeout(hold.timer);
      hold = null;
    }
  };
  return {
    end,
    holding: () => hold !== null,
    down(event) {
      end();
      const at = place(event);
      hold = {
        x: event.clientX, y: event.clientY,
        timer: setTimeout(() => {
          hold = null;
          ui.el.reader.focus();
          ui.view.touchHold(...at);
        }, Page.kHoldTime),
      };
    },
    move(event) {
      if (hold && Math.hypot(event.clientX - hold.x, event.clientY - hold.y) > Page.kHoldDistance) {
        end();
      }
    },
    up(event) {
      if (hold) {
        end();
        ui.el.reader.focus();
        ui.view.mousePress(...place(event), false, event.timeStamp);
        ui.view.mouseRelease();
      }
    },
  };
};
