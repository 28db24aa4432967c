// The page's sound processor (platform/web/sound_processor.js) under node, over a memory of its
// own laid out as the program lays it out: the samples it makes of 16-bit and 8-bit, stereo and
// mono rings, the wrap at the ring's end, the position, wake-ups and blocks played it publishes,
// the closed gate, the underruns it counts and what it records.
//
// Usage: node sound_processor_test.js
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

let failures = 0;
function check(passed, what) {
  console.log((passed ? 'ok    ' : 'FAIL  ') + what);
  if (!passed) failures++;
}

// The worklet's globals: the base class and registerProcessor.
const sandbox = {
  AudioWorkletProcessor: class { constructor() { this.port = {}; } },
  registerProcessor(name, processor) { sandbox.registered = processor; },
  Atomics, Int32Array, Int16Array, Uint8Array, Math,
};
vm.runInNewContext(fs.readFileSync(path.join(__dirname, '../../../platform/web/sound_processor.js'),
                                   'utf8'), sandbox);
const Processor = sandbox.registered;

const FRAMES = 128;            // one block of Web Audio's
const SHARED = 64, PLAY = 128, WAKEUPS = 132, FILLED = 136, RING = 256, RECORDING = 8192;

// A memory with a ring of ringBytes at RING holding bytes(i), the shared words filled in.
function setUp(channels, bits, ringBytes, partSize, recordingBytes) {
  const memory = new SharedArrayBuffer(65536);
  const words = new Int32Array(memory), bytes = new Uint8Array(memory);
  for (let i = 0; i < ringBytes; i++) bytes[RING + i] = (i * 7 + 3) & 255;
  const fields = [1, RING, ringBytes, partSize, channels, bits, PLAY, WAKEUPS, FILLED, 0,
                  recordingBytes ? RECORDING : 0, recordingBytes || 0, 0, 0];
  fields.forEach((value, i) => { words[SHARED / 4 + i] = value; });
  const processor = new Processor({processorOptions: {memory, shared: SHARED}});
  return {memory, words, bytes, processor};
}

function play(setup) {
  const left = new Float32Array(FRAMES), right = new Float32Array(FRAMES);
  const more = setup.processor.process([], [[left, right]]);
  return {left, right, more};
}

function sampleAt(bytes, offset, bits) {
  if (bits === 8) return (bytes[RING + offset] - 128) / 128;
  const value = bytes[RING + offset] | (bytes[RING + offset + 1] << 8);
  return (value > 32767 ? value - 65536 : value) / 32768;
}

// The samples of each format, from the ring's start and across its end.
for (const [channels, bits, start] of [[2, 16, 0], [1, 16, 0], [2, 8, 0], [1, 8, 0], [2, 16, 896]]) {
  const frameBytes = channels * bits / 8, ringBytes = 1024;
  const setup = setUp(channels, bits, ringBytes, 256);
  setup.words[PLAY / 4] = start;
  const {left, right} = play(setup);
  let wrong = 0;
  for (let i = 0; i < FRAMES; i++) {
    const at = (start + i * frameBytes) % ringBytes;
    const second = at + (channels - 1) * bits / 8;
    if (left[i] !== sampleAt(setup.bytes, at, bits) ||
        right[i] !== sampleAt(setup.bytes, second, bits)) wrong++;
  }
  const end = (start + FRAMES * frameBytes) % ringBytes;
  const crossed = Math.floor((start + FRAMES * frameBytes) / 256) !== Math.floor(start / 256);
  check(wrong === 0 && setup.words[PLAY / 4] === end && setup.words[WAKEUPS / 4] === (crossed ? 1 : 0),
        `${channels === 2 ? 'stereo' : 'mono'} ${bits}-bit from ${start}: ${wrong} samples wrong, ` +
        `position ${setup.words[PLAY / 4]} (${end}), wake-ups ${setup.words[WAKEUPS / 4]}`);
}

// A block within one part wakes nobody; the gate closed plays silence and touches nothing. The
// blocks played are counted (the show's clock waits for the first), those behind a closed gate not.
{
  const setup = setUp(1, 8, 1024, 512);
  play(setup);
  check(setup.words[WAKEUPS / 4] === 0, 'a block within one part wakes nobody');
  setup.words[SHARED / 4] = 0;
  const {left, more} = play(setup);
  check(left.every(v => v === 0) && more && setup.words[PLAY / 4] === 128 &&
        setup.words[SHARED / 4 + 13] === 1,
        'a closed gate: silence, the position as it was, no block counted ' +
        `(${setup.words[SHARED / 4 + 13]})`);
  setup.words[SHARED / 4] = 1;
  setup.processor.port.onmessage({data: 'end'});
  check(play(setup).more === false, 'ended: the processor asks to be dropped');
}

// Underruns: blocks past what the streaming thread refilled since they last played.
{
  const setup = setUp(2, 16, 2048, 512);  // four blocks long
  for (let i = 0; i < 4; i++) play(setup);
  check(setup.words[SHARED / 4 + 9] === 0, 'the buffer as filled before it first played: no underrun');
  play(setup);
  check(setup.words[SHARED / 4 + 9] === 1, 'a fifth block with nothing refilled: one underrun');
  // The thread catches up: it refills up to the part the processor plays in.
  setup.words[FILLED / 4] = 512;
  for (let i = 0; i < 3; i++) play(setup);
  check(setup.words[SHARED / 4 + 9] === 1, 'refilled behind the position: fresh bytes again');
}

// The recording: the bytes played, in order, up to its capacity.
{
  const setup = setUp(2, 16, 1024, 256, 700);
  play(setup);
  play(setup);
  const recorded = setup.words[SHARED / 4 + 12];
  let same = recorded === 700;
  for (let i = 0; same && i < 700; i++) same = setup.bytes[RECORDING + i] === setup.bytes[RING + i % 1024];
  check(same, `the recording holds the bytes played up to its capacity (${recorded} of 700)`);
}

process.exit(failures ? 1 : 0);
