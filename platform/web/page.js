// The page's side of the browser backend: the dialog's form, the canvas, the message box, the
// audio context and its processor, and the page's states. The backend calls these on the
// browser's main thread; the workers load this file too but never call it.
//
// The page's state is on <body data-state="...">: "loading", "needs-server" (set by the page's
// shell where it cannot run), "prompt" (?autostart waits for a gesture), "dialog", "show",
// "ended" or "error", for the viewer's style sheet and for tests. Tests also read the moments the page notes (of
// performance.now()): emberboxDialogTime, emberboxClickTime, emberboxFirstFrameTime,
// emberboxAudioStartTime.

Module.emberboxSetState = function(state) {
  document.body.dataset.state = state;
};

// ---------------------------------------------------------------------------------------------
// The dialog

Module.emberboxDialogBegin = function(caption, width, height, fontPoints) {
  var dialog = document.getElementById('dialog');
  dialog.textContent = '';
  var title = document.createElement('div');
  title.className = 'caption';
  title.textContent = caption;
  dialog.appendChild(title);
  var body = document.createElement('div');
  body.className = 'body';
  body.style.width = width + 'px';
  body.style.height = height + 'px';
  body.style.fontSize = Math.round(fontPoints * 1.25) + 'px';
  dialog.appendChild(body);
  Module.emberboxDialogBody = body;
  Module.emberboxDialogLists = {};
  Module.emberboxDialogButton = null;
  document.title = caption;
  Module.emberboxSetState('dialog');
  document.addEventListener('keydown', Module.emberboxDialogKey, true);
};

function emberboxPlace(element, x, y, width, height) {
  element.style.left = x + 'px';
  element.style.top = y + 'px';
  element.style.width = width + 'px';
  element.style.height = height + 'px';
  Module.emberboxDialogBody.appendChild(element);
}

// The click (or Enter) that starts the show is the viewer's gesture the browser asks for before
// it plays sound: the audio context is started here, at once. A context of another rate
// replaces it later; the page has had its gesture by then.
Module.emberboxGesture = function() {
  Module.emberboxClickTime = performance.now();
  try {
    if (!Module.emberboxAudioContext) Module.emberboxAudioContext = new AudioContext();
    Module.emberboxAudioContext.resume();
    emberboxLoadProcessor(Module.emberboxAudioContext);
  } catch (e) {
    console.warn('No audio context: ' + e);
  }
};

Module.emberboxDialogPress = function(id) {
  Module.emberboxGesture();
  _emberbox_dialog_event(2, id, 0);  // the button was clicked
};

Module.emberboxDialogKey = function(event) {
  if (event.key === 'Enter') {
    event.preventDefault();
    Module.emberboxDialogPress(0);  // the default button
  } else if (event.key === 'Escape') {
    event.preventDefault();
    _emberbox_dialog_event(2, 2, 0);  // the Cancel command, which the dialog ignores
  }
};

// Kinds as platform/dialog.h numbers them: default button, icon, label, group box, list box.
Module.emberboxDialogControl = function(id, kind, x, y, width, height, text) {
  var element;
  if (kind === 0) {
    element = document.createElement('button');
    element.type = 'button';
    element.textContent = text;
    element.className = 'default';
    element.addEventListener('click', function() { Module.emberboxDialogPress(id); });
    Module.emberboxDialogButton = element;
  } else if (kind === 1) {
    element = Module.emberboxDialogIconElement || document.createElement('canvas');
    element.className = 'icon';
  } else if (kind === 2) {
    element = document.createElement('div');
    element.className = 'label';
    element.textContent = text;
  } else if (kind === 3) {
    element = document.createElement('fieldset');
    var legend = document.createElement('legend');
    legend.textContent = text;
    element.appendChild(legend);
  } else {
    element = document.createElement('select');
    element.size = 4;
    element.id = 'list' + id;
    element.addEventListener('change', function() { _emberbox_dialog_event(1, id, element.selectedIndex); });
    Module.emberboxDialogLists[id] = element;
  }
  emberboxPlace(element, x, y, width, height);
};

// The icon's RGB pixels, top row first.
Module.emberboxDialogIcon = function(width, height, pixels) {
  var canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  var context = canvas.getContext('2d');
  var image = context.createImageData(width, height);
  for (var i = 0; i < width * height; i++) {
    image.data[4 * i] = HEAPU8[pixels + 3 * i];
    image.data[4 * i + 1] = HEAPU8[pixels + 3 * i + 1];
    image.data[4 * i + 2] = HEAPU8[pixels + 3 * i + 2];
    image.data[4 * i + 3] = 255;
  }
  context.putImageData(image, 0, 0);
  Module.emberboxDialogIconElement = canvas;
};

Module.emberboxDialogClearList = function(id) {
  Module.emberboxDialogLists[id].textContent = '';
};

Module.emberboxDialogAddRow = function(id, text) {
  var list = Module.emberboxDialogLists[id];
  var option = document.createElement('option');
  option.textContent = text;
  option.title = text;
  list.appendChild(option);
  emberboxFitRow(list, option, text);
};

// A row wider than its list (a large screen's "..., full screen") is set smaller to show whole.
function emberboxFitRow(list, option, text) {
  var style = getComputedStyle(list);
  var measure = emberboxFitRow.context || document.createElement('canvas').getContext('2d');
  emberboxFitRow.context = measure;
  measure.font = style.fontSize + ' ' + style.fontFamily;
  var width = measure.measureText(text).width, room = list.clientWidth - 4;
  if (width > room) option.style.fontSize = Math.floor(parseFloat(style.fontSize) * room / width) + 'px';
}

Module.emberboxDialogSelect = function(id, row) {
  Module.emberboxDialogLists[id].selectedIndex = row;
};

Module.emberboxDialogFocus = function(id) {
  if (Module.emberboxDialogButton) Module.emberboxDialogButton.focus();
};

Module.emberboxDialogEnd = function() {
  document.removeEventListener('keydown', Module.emberboxDialogKey, true);
  document.getElementById('dialog').textContent = '';
};

// ---------------------------------------------------------------------------------------------
// The show

// The canvas draws at the mode's size; a viewport smaller than that shows it scaled down, in
// its own shape (in fullscreen the browser fits it to the screen).
function emberboxFitCanvas() {
  if (document.fullscreenElement) return;
  var canvas = document.getElementById('canvas');
  var width = Module.emberboxCanvasWidth, height = Module.emberboxCanvasHeight;
  var scale = Math.min(1, window.innerWidth / width, window.innerHeight / height);
  canvas.style.width = Math.floor(width * scale) + 'px';
  canvas.style.height = Math.floor(height * scale) + 'px';
}

Module.emberboxShowCanvas = function(width, height) {
  Module.emberboxCanvasWidth = width;
  Module.emberboxCanvasHeight = height;
  emberboxFitCanvas();
  window.addEventListener('resize', emberboxFitCanvas);
  Module.emberboxSetState('show');
};

Module.emberboxEnterFullscreen = function() {
  var canvas = document.getElementById('canvas');
  if (!canvas.requestFullscreen) return;
  canvas.requestFullscreen().then(function() {
    canvas.style.width = '100%';
    canvas.style.height = '100%';
  }, function(e) {
    console.warn('No fullscreen: ' + e);
  });
};

// Called once, by the first frame drawn.
Module.emberboxFirstFrame = function() {
  Module.emberboxFirstFrameTime = performance.now();
};

Module.emberboxFrames = function() {
  return _emberbox_frames_drawn();
};

Module.onExit = function(code) {
  Module.emberboxStopAudio();
  if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
  Module.emberboxSetState(code === 0 ? 'ended' : 'error');
};

// ---------------------------------------------------------------------------------------------
// The message box

Module.emberboxMessageBox = function(caption, text) {
  console.error(caption + ': ' + text);
  var box = document.getElementById('message');
  box.textContent = '';
  var title = document.createElement('div');
  title.className = 'caption';
  title.textContent = caption;
  var body = document.createElement('p');
  body.textContent = text;
  var ok = document.createElement('button');
  ok.type = 'button';
  ok.textContent = 'OK';
  ok.addEventListener('click', function() {
    box.hidden = true;
    _emberbox_message_box_closed();
  });
  box.appendChild(title);
  box.appendChild(body);
  box.appendChild(ok);
  box.hidden = false;
  ok.focus();
};

// ---------------------------------------------------------------------------------------------
// Sound

// The sound processor (sound_processor.js) is loaded into each audio context once, as soon as
// the context is made, so it is there by the time the program opens its stream.
function emberboxLoadProcessor(context) {
  if (!context.emberboxProcessor) {
    context.emberboxProcessor = context.audioWorklet.addModule(locateFile('sound_processor.js'));
    context.emberboxProcessor.catch(function() {});  // the stream's opening reports it
  }
  return context.emberboxProcessor;
}

// The processor plays the stream's ring of ringBytes straight out of the program's memory,
// through the words the program shares with it at shared (platform/web/audio_stream.cpp).
Module.emberboxOpenAudio = function(shared, rate, ringBytes) {
  Module.emberboxRingBytes = ringBytes;
  Module.emberboxAudioStartTime = performance.now();
  var context = Module.emberboxAudioContext;
  if (!context || context.sampleRate !== rate) {
    if (context) context.close();
    context = new AudioContext({sampleRate: rate});
    Module.emberboxAudioContext = context;
  }
  context.resume();
  var opening = Module.emberboxAudioOpening = {};
  emberboxLoadProcessor(context).then(function() {
    if (Module.emberboxAudioOpening !== opening) return;  // stopped meanwhile
    var node = new AudioWorkletNode(context, 'emberbox-sound', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
      processorOptions: {memory: HEAPU8.buffer, shared: shared},
    });
    node.connect(context.destination);
    Module.emberboxAudioNode = node;
  }).catch(function(e) {
    console.error('No sound: ' + e);
  });
};

Module.emberboxStopAudio = function() {
  Module.emberboxAudioOpening = null;
  var node = Module.emberboxAudioNode;
  if (!node) return;
  node.port.postMessage('end');
  node.disconnect();
  Module.emberboxAudioNode = null;
  if (Module.emberboxAudioContext) Module.emberboxAudioContext.suspend();
};

// Blocks the processor played from bytes the streaming thread had not refilled in time.
Module.emberboxUnderruns = function() {
  return _emberbox_audio_underruns();
};

// How many bytes ?record=SECONDS keeps: what was asked for, or what memory holds of it.
Module.emberboxRecordingCapacity = function() {
  return _emberbox_recording_capacity();
};

// What ?record=SECONDS kept of the bytes handed to Web Audio, as base64 (for tests).
Module.emberboxRecording = function() {
  var at = _emberbox_recording();
  var count = _emberbox_recorded_bytes();
  var text = '';
  for (var i = 0; i < count; i += 0x8000) {
    text += String.fromCharCode.apply(null, HEAPU8.subarray(at + i, at + Math.min(count, i + 0x8000)));
  }
  return btoa(text);
};

// ---------------------------------------------------------------------------------------------
// Start

// ?autostart skips the dialog, and with it the click that lets the page start sound. Where the
// browser wants a gesture first, the page asks for one, and the program starts at that gesture
// (which starts the sound too), so picture and music begin together as they do after the
// dialog. Where it needs none, the program starts at once.
function emberboxAwaitSound() {
  addRunDependency('emberbox-gesture');
  var started = false;
  function start() {
    if (started) return;
    started = true;
    document.removeEventListener('pointerup', gesture, true);
    document.removeEventListener('keydown', gesture, true);
    removeRunDependency('emberbox-gesture');
  }
  function gesture(event) {
    if (event.type === 'keydown' && event.key === 'Escape') return;  // no gesture to a browser
    event.preventDefault();
    Module.emberboxGesture();
    start();
  }
  function ask() {
    if (started) return;
    Module.emberboxSetState('prompt');
    document.addEventListener('pointerup', gesture, true);
    document.addEventListener('keydown', gesture, true);
  }
  var context;
  try {
    context = Module.emberboxAudioContext = new AudioContext();
  } catch (e) {
    console.warn('No audio context: ' + e);
    start();  // the show runs without sound, as it would after the dialog
    return;
  }
  if (context.state === 'running') {
    start();
    return;
  }
  emberboxLoadProcessor(context);
  // A browser that allows sound starts the context within moments; one that waits for a
  // gesture leaves the promise pending until then.
  context.resume().then(start, function() {});
  setTimeout(ask, 300);
}

// ?busy=MS keeps the browser's main thread busy for MS ms in every animation frame (to show
// that the sound does not depend on it).
function emberboxBusyFrames(milliseconds) {
  function frame() {
    var end = performance.now() + milliseconds;
    while (performance.now() < end) {}
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);
}

if (typeof document !== 'undefined') {
  var emberboxQuery = new URLSearchParams(location.search);
  Module.emberboxAutostart = emberboxQuery.has('autostart');
  Module.emberboxRecordSeconds = parseInt(emberboxQuery.get('record') || '0', 10) || 0;
  Module.canvas = document.getElementById('canvas');
  // The program's own narration (the JPEG decoder's, on its standard output, which the workers
  // hand to this thread) is for those who ask for it: ?log.
  if (!emberboxQuery.has('log')) Module.print = function() {};
  if (Module.emberboxAutostart) {
    Module.preRun = [].concat(Module.preRun || [], emberboxAwaitSound);
  }
  var emberboxBusy = parseInt(emberboxQuery.get('busy') || '0', 10);
  if (emberboxBusy > 0) emberboxBusyFrames(emberboxBusy);
}
