// Code page 437 as the node clients of the language server hold it: 0x00 to 0x7F as ASCII
// (control bytes stay), 0x80 to 0xFF its characters.
'use strict';

const high =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

function cp437ToText(bytes) {
  let text = '';
  for (const b of bytes) text += b < 0x80 ? String.fromCharCode(b) : high[b - 0x80];
  return text;
}

// The bytes of a text of code page 437 characters; an error for any other character.
function textToCp437(text) {
  const out = [];
  for (const c of text) {
    const code = c.codePointAt(0);
    const at = code < 0x80 ? code : high.indexOf(c) + 0x80;
    if (at < 0x80 && code >= 0x80) throw new Error('no code page 437 byte for ' + c);
    out.push(at);
  }
  return Buffer.from(out);
}

module.exports = { cp437ToText, textToCp437 };
