// The program's screen through the headless xterm.js engine (@xterm/headless, the engine of VS
// Code's terminal): the bytes the program wrote to its terminal, as tmux copied them from the
// pane, are fed to an 80 x 25 xterm.js terminal. The test wrote marks between them (ESC _
// "vellobox picture NAME" ESC \, at moments when the screen showed what it wanted to compare),
// which xterm.js does not see: at each one the picture xterm.js shows is written to
// OUT_DIR/xtermjs-NAME.sgr, in the form of tmux's `capture-pane -e`: a line of UTF-8 text a row,
// an SGR sequence wherever the look changes.
//
//     node xterm_picture.js MODULES_DIR RAW_FILE OUT_DIR
//
// MODULES_DIR is the node_modules directory that holds @xterm/headless.
'use strict';

const fs = require('fs');
const path = require('path');

const ROWS = 25;
const COLUMNS = 80;
const MARK_START = Buffer.from('\x1b_vellobox picture ', 'latin1');
const MARK_END = Buffer.from('\x1b\\', 'latin1');

function colourParameters(cell, foreground) {
  const base = foreground ? 38 : 48;
  const isDefault = foreground ? cell.isFgDefault() : cell.isBgDefault();
  const isPalette = foreground ? cell.isFgPalette() : cell.isBgPalette();
  const colour = foreground ? cell.getFgColor() : cell.getBgColor();
  if (isDefault) return '';
  if (isPalette) return `;${base};5;${colour}`;
  return `;${base};2;${(colour >> 16) & 255};${(colour >> 8) & 255};${colour & 255}`;
}

function sgrOf(cell) {
  let sgr = '\x1b[0';
  if (cell.isBold()) sgr += ';1';
  if (cell.isUnderline()) sgr += ';4';
  if (cell.isBlink()) sgr += ';5';
  if (cell.isInverse()) sgr += ';7';
  return sgr + colourParameters(cell, true) + colourParameters(cell, false) + 'm';
}

function pictureOf(terminal) {
  const buffer = terminal.buffer.active;
  let out = '';
  for (let row = 0; row < ROWS; ++row) {
    const line = buffer.getLine(buffer.viewportY + row);
    let last = '';
    for (let column = 0; column < COLUMNS; ++column) {
      const cell = line.getCell(column);
      const sgr = sgrOf(cell);
      if (sgr !== last) out += sgr;
      last = sgr;
      out += cell.getChars() || ' ';
    }
    out += '\n';
  }
  return out;
}

function write(terminal, bytes) {
  return new Promise((resolve) => terminal.write(bytes, resolve));
}

async function main() {
  if (process.argv.length !== 5) {
    console.error('usage: node xterm_picture.js MODULES_DIR RAW_FILE OUT_DIR');
    process.exit(2);
  }
  const [modules, rawFile, outDir] = process.argv.slice(2);
  const { Terminal } = require(path.resolve(modules, '@xterm', 'headless'));
  const version = require(path.resolve(modules, '@xterm', 'headless', 'package.json')).version;
  const bytes = fs.readFileSync(rawFile);
  const terminal = new Terminal({ cols: COLUMNS, rows: ROWS, allowProposedApi: true });

  let pictures = 0;
  let at = 0;
  while (at < bytes.length) {
    const mark = bytes.indexOf(MARK_START, at);
    const end = mark < 0 ? bytes.length : mark;
    if (end > at) await write(terminal, bytes.subarray(at, end));
    if (mark < 0) break;
    const nameStart = mark + MARK_START.length;
    const nameEnd = bytes.indexOf(MARK_END, nameStart);
    if (nameEnd < 0) {
      console.error('xterm_picture: a mark without its end');
      process.exit(2);
    }
    const name = bytes.subarray(nameStart, nameEnd).toString('latin1');
    fs.writeFileSync(path.join(outDir, `xtermjs-${name}.sgr`), pictureOf(terminal));
    ++pictures;
    at = nameEnd + MARK_END.length;
  }
  terminal.dispose();
  console.log(`xterm.js ${version}: ${pictures} pictures`);
}

main().catch((error) => {
  console.error(`xterm_picture: ${error.stack || error}`);
  process.exit(2);
});
