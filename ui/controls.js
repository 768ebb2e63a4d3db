// Small builders for the controls the cards share.
import { el } from './dom.js';

// Buttons never submit the form unless they say so; looks: primary, outline, text.
export function button(look, text, onclick, attrs = {}) {
  return el('button', { type: 'button', class: `btn btn-${look}`, onclick, ...attrs }, text);
}

export function card(id, title, intro, ...controls) {
  return el('section', { class: 'card', id: `card-${id}`, 'data-section': id, 'aria-labelledby': `title-${id}` },
    el('h2', { class: 'card-title', id: `title-${id}` }, title),
    el('p', { class: 'card-intro' }, intro),
    ...controls);
}

export function note(text, attrs = {}) {
  return el('p', { class: 'note', ...attrs }, text);
}

// Shows `text` in the note, in the danger colour when `danger`.
export function setNote(node, text, danger = false) {
  node.textContent = text;
  node.classList.toggle('danger', danger);
}

// A check box with a bold title and a muted explanation.
export function toggle(title, explanation, checked, onchange) {
  const box = el('input', { type: 'checkbox', checked: !!checked, onchange: (e) => onchange(e.target.checked) });
  return el('label', { class: 'toggle' }, box,
    el('span', { class: 'toggle-text' }, el('strong', {}, title), el('span', { class: 'muted' }, explanation)));
}

// A labelled choice; `options` are { value, text }.
export function choice(label, options, selected, onchange, attrs = {}) {
  const select = el('select', { onchange: (e) => onchange(e.target.value), ...attrs });
  setOptions(select, options, selected);
  return { field: el('label', { class: 'field' }, el('span', { class: 'field-label' }, label), select), select };
}

export function setOptions(select, options, selected) {
  select.replaceChildren(...options.map((o) => el('option', { value: o.value }, o.text)));
  select.value = selected;
}

export function row(...children) {
  return el('div', { class: 'row' }, ...children);
}
