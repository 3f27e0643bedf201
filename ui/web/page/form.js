// The form: the page's font, the three controls where the window's rules put them, and their
// captions and names for assistive technology.

// Below this size a phone zooms the page when a text box takes the focus.
Page.kReadableFontHeight = 16;

// A font of size pixels in the face the page carries, so that every browser lays the form out
// alike; the design font and the system's sans-serif for letters the face lacks.
Page.font = function (core, size) {
  return size + 'px "DejaVu Sans", "' + core.fontFamily() + '", sans-serif';
};

// The ascent and the height of "0" in context's font: worked out from the carried face's own
// metrics where it loaded, as every engine would then measure it alike, else measured.
Page.fontMetrics = function (context) {
  const style = getComputedStyle(document.documentElement);
  const metric = (name) => Number(style.getPropertyValue(name));
  const units = metric('--font-units');
  if (units > 0 && document.fonts.check(context.font)) {
    const size = parseFloat(context.font);
    const ascent = size * metric('--font-ascent') / units;
    const descent = size * metric('--font-descent') / units;
    return {ascent: Math.round(ascent), height: Math.round(ascent + descent)};
  }
  const zero = context.measureText('0');
  return {ascent: Math.round(zero.fontBoundingBoxAscent),
          height: Math.round(zero.fontBoundingBoxAscent + zero.fontBoundingBoxDescent)};
};

// A caption as the page shows it: "&C" underlines the access key, "&&" is one "&".
Page.captionNodes = function (caption) {
  const nodes = [];
  let text = '';
  for (let i = 0; i < caption.length; ++i) {
    if (caption[i] === '&' && i + 1 < caption.length && caption[++i] !== '&') {
      nodes.push(document.createTextNode(text));
      text = '';
      const key = document.createElement('u');
      key.textContent = caption[i];
      nodes.push(key);
    } else {
      text += caption[i];
    }
  }
  nodes.push(document.createTextNode(text));
  return nodes;
};

// A caption as read aloud: without its "&" marks.
Page.plainCaption = (caption) => caption.replace(/&(&|.)/g, '$1');

// Builds the form: a touch screen, where a finger scrolls and holds; a phone, where the form
// at a readable size would not fit the screen's width, and so fills the screen instead, in
// that size. Returns the font, its metrics and the layout, which a phone's screen redoes as it
// turns.
Page.buildForm = function (core, el) {
  const context = el.canvas.getContext('2d');
  const touchScreen = matchMedia('(pointer: coarse)').matches;
  context.font = Page.font(core, Page.kReadableFontHeight);
  const phone = touchScreen &&
                innerWidth < core.placeForm(Page.fontMetrics(context).height).width;
  document.documentElement.classList.toggle('touch', touchScreen);
  document.documentElement.classList.toggle('phone', phone);

  const font = Page.font(core, phone ? Page.kReadableFontHeight : core.fontHeight());
  // The menu and the failure box stand outside the form, and are in its font too.
  for (const element of [el.form, el.menu, el.failure]) {
    element.style.font = font;
  }
  context.font = font;
  const metrics = Page.fontMetrics(context);
  const layOut = () => {
    const placement = phone ? core.placeFormFilling(metrics.height, innerWidth, innerHeight)
                            : core.placeForm(metrics.height);
    el.form.style.width = placement.width + 'px';
    el.form.style.height = placement.height + 'px';
    for (const control of placement.controls) {
      Object.assign(document.getElementById(control.name).style, {
        left: control.x + 'px', top: control.y + 'px',
        width: control.width + 'px', height: control.height + 'px',
      });
    }
    return placement;
  };
  for (const control of layOut().controls) {
    const element = document.getElementById(control.name);
    if (control.caption) {
      element.replaceChildren(...Page.captionNodes(control.caption));
      element.setAttribute('aria-label', Page.plainCaption(control.caption));
      if (control.accessKey) {
        element.setAttribute('aria-keyshortcuts', 'Alt+' + control.accessKey.toUpperCase());
      }
    }
    if (control.accessibleName) {
      (element === el.output ? el.reader : element)
        .setAttribute('aria-label', control.accessibleName);
    }
  }
  return {context, font, metrics, touchScreen, phone, layOut};
};
