// The bidder's page: open tenders -> the tender's session -> documents per envelope and the
// price offer -> sealing -> upload -> receipt -> history.
(function () {
  var P = window.QueltoPages;
  var T = P.T;
  var ANSWER_TIMEOUT = 60000;
  var state = { me: null, tender: null, envelopes: {}, packages: [], upload: null };

  function core() { return window.Quelto; }

  // The document categories of an envelope; the names become the folders the committee sees.
  function categoriesOf(envelope) {
    if (envelope === 'harga') {
      return [{ name: 'Harga ~ Surat penawaran harga', category: 'harga', paths: [] }];
    }
    return [{ name: 'Administrasi ~ Dokumen administrasi', category: 'administrasi', paths: [] },
            { name: 'Teknis ~ Dokumen teknis', category: 'teknis', paths: [] }];
  }

  function envelopeTitle(envelope) {
    return envelope === 'harga' ? T.envelopePrice : T.envelopeAdministrative;
  }

  function baseName(path) { return String(path).split(/[\\/]/).pop(); }

  // The size the controller reports for a chosen file, read from its folder's listing.
  function sizeOf(path) {
    var folder = String(path).replace(/[\\/][^\\/]*$/, '');
    var name = baseName(path);
    var entries = core().checkSizeDocsHarga(folder) || [];
    for (var i = 0; i < entries.length; i++) {
      var text = entries[i].fileName || '';
      if (text.indexOf(name + ' - ') === 0) { return text.substring(name.length + 3).trim(); }
    }
    return T.sizeUnknown;
  }

  // ---- tenders and the session --------------------------------------------------------

  function chooseTender(tender) {
    state.tender = tender;
    state.packages = [];
    P.$('offer-card').className = 'card';
    P.$('offer-title').textContent = P.fill(T.offerFor, tender.name, tender.id);
    P.say('session-message', T.preparing, 'busy');
    QueltoLib.request('prepare', 'prepared', { owner: state.me.id, objId: tender.id }, ANSWER_TIMEOUT)
      .then(function (answer) {
        // A prepared session answers with the request's own map; a failed one says so.
        if (answer.success === false) { P.say('session-message', P.failure(T.prepareFailed, answer), 'error'); return; }
        P.say('session-message', P.fill(T.prepared, tender.id), 'ok');
        showEnvelopes(tender);
        window.QueltoPrice.start(tender, state.me.id);
        P.$('price-card').className = 'card';
        P.$('send-card').className = 'card';
        P.$('history-card').className = 'card';
        P.$('upload-button').disabled = true;
        loadHistory();
      }, function (error) { P.say('session-message', P.fill(T.noAnswer, error.message), 'error'); });
  }

  // ---- documents per envelope ---------------------------------------------------------

  function showEnvelopes(tender) {
    var box = P.$('envelopes');
    P.clear(box);
    state.envelopes = {};
    (tender.envelopes || []).forEach(function (envelope) {
      state.envelopes[envelope] = categoriesOf(envelope);
      var part = P.element('div', null, 'envelope');
      part.appendChild(P.element('h3', envelopeTitle(envelope) + ' (' + envelope + ')'));
      state.envelopes[envelope].forEach(function (category, index) {
        var line = P.element('div', null, 'category');
        line.appendChild(P.element('span', category.name.split(' ~ ')[1] || category.name, 'category-name'));
        var pick = P.button(T.chooseDocuments, function () { chooseDocuments(envelope, index); }, 'secondary');
        pick.id = 'pick-' + envelope + '-' + index;
        line.appendChild(pick);
        var list = P.element('ul', null, 'files');
        list.id = 'files-' + envelope + '-' + index;
        line.appendChild(list);
        part.appendChild(line);
      });
      box.appendChild(part);
    });
  }

  function chooseDocuments(envelope, index) {
    P.say('session-message', T.chooseInDialog, 'busy');
    QueltoLib.request('filesSelect', 'filesSelected', { envelope: envelope, index: index }, 0).then(function (answer) {
      if (answer.envelope !== envelope || answer.index !== index) { return; }
      var category = state.envelopes[envelope][index];
      (answer.files || []).forEach(function (path) {
        if (category.paths.indexOf(path) < 0) { category.paths.push(path); }
      });
      showDocuments(envelope, index);
      P.say('session-message', P.fill(T.documentsChosen, (answer.files || []).length), 'ok');
    });
  }

  function showDocuments(envelope, index) {
    var category = state.envelopes[envelope][index];
    var list = P.$('files-' + envelope + '-' + index);
    P.clear(list);
    category.paths.forEach(function (path, position) {
      var item = P.element('li', baseName(path) + ' — ' + sizeOf(path));
      item.appendChild(P.button(T.removeDocument, function () {
        category.paths.splice(position, 1);
        showDocuments(envelope, index);
      }, 'secondary small'));
      list.appendChild(item);
    });
  }

  // ---- sealing ------------------------------------------------------------------------

  function envelopeContent(envelope) {
    var content = { files: state.envelopes[envelope].filter(function (category) { return category.paths.length > 0; }) };
    if (envelope === 'harga') {
      content.data = window.QueltoPrice.data();
      content.summary = { total: window.QueltoPrice.total() };
    }
    return content;
  }

  function seal() {
    var tender = state.tender;
    var names = tender.envelopes || [];
    for (var i = 0; i < names.length; i++) {
      if (envelopeContent(names[i]).files.length === 0) {
        P.say('seal-message', P.fill(T.needDocuments, envelopeTitle(names[i])), 'error');
        return;
      }
    }
    if (!window.QueltoPrice.complete()) { P.say('seal-message', T.needPrices, 'error'); return; }
    var bundles = names.map(function (envelope) {
      return { name: envelope, owner: state.me.id, objId: tender.id, val: JSON.stringify(envelopeContent(envelope)) };
    });
    P.$('seal-button').disabled = true;
    P.$('upload-button').disabled = true;
    P.clear(P.$('packages'));
    P.say('seal-message', T.saving, 'busy');
    QueltoLib.request('save', 'saved', { owner: state.me.id, objId: tender.id, bundles: bundles, envelopes: names },
      ANSWER_TIMEOUT).then(function (answer) {
      if (!answer.success) { sealDone(P.failure(T.saveFailed, answer), 'error'); return; }
      startSealing(names);
    }, function (error) { sealDone(P.fill(T.noAnswer, error.message), 'error'); });
  }

  function sealDone(text, kind) {
    P.say('seal-message', text, kind);
    P.$('seal-button').disabled = false;
  }

  function startSealing(names) {
    var progress = {};
    names.forEach(function (name) { progress[name] = 0; });
    function overall() {
      var sum = 0;
      names.forEach(function (name) { sum += progress[name]; });
      return sum / names.length;
    }
    var onStarted = function (ctx) { P.say('seal-message', P.fill(T.sealingEnvelope, envelopeTitle(ctx.name)), 'busy'); };
    var onProgress = function (ctx) {
      if (progress[ctx.name] === undefined) { return; }
      progress[ctx.name] = Number(ctx.progress) || 0;
      P.setProgress('seal-progress', overall());
    };
    var onFinished = function (ctx) {
      if (progress[ctx.name] === undefined) { return; }
      progress[ctx.name] = 100;
      P.setProgress('seal-progress', overall());
      if (!ctx.success) { P.say('seal-message', P.failure(P.fill(T.sealFailedOne, envelopeTitle(ctx.name)), ctx), 'error'); }
    };
    function disconnect() {
      core().packStarted.disconnect(onStarted);
      core().packProgress.disconnect(onProgress);
      core().packFinished.disconnect(onFinished);
    }
    core().packStarted.connect(onStarted);
    core().packProgress.connect(onProgress);
    core().packFinished.connect(onFinished);
    P.setProgress('seal-progress', 0);
    P.say('seal-message', T.sealing, 'busy');
    var request = { envelopes: names, owner: state.me.id, objId: state.tender.id, key: state.tender.publicKey };
    var answered = QueltoLib.request('pack', 'packed', request, 0);
    core().packStart();
    answered.then(function (answer) {
      disconnect();
      if (!answer.success) { P.hideProgress('seal-progress'); sealDone(P.failure(T.sealFailed, answer), 'error'); return; }
      state.packages = (answer.data || []).map(function (item) {
        return { envelope: item.name, filePath: item.filePath, md5: item.md5 };
      });
      showPackages();
      sealDone(P.fill(T.sealed, state.packages.length), 'ok');
      P.$('upload-button').disabled = false;
    });
  }

  function showPackages() {
    var list = P.$('packages');
    P.clear(list);
    state.packages.forEach(function (item) {
      var line = P.element('li', envelopeTitle(item.envelope) + ': ' + baseName(item.filePath) + ' (' + sizeOf(item.filePath) + ')');
      line.appendChild(P.element('code', 'MD5 ' + item.md5));
      line.id = 'package-' + item.envelope;
      list.appendChild(line);
    });
  }

  // ---- upload -------------------------------------------------------------------------

  function uploadButtons(running, paused) {
    P.$('upload-button').disabled = running || paused;
    P.$('seal-button').disabled = running || paused;
    P.$('pause-button').disabled = !running;
    P.$('resume-button').disabled = !paused;
    P.$('cancel-button').disabled = !(running || paused);
  }

  function upload() {
    var tender = state.tender;
    var url = location.protocol + '//' + location.host + '/api/tenders/' + encodeURIComponent(tender.id) + '/packages';
    var packages = state.packages.map(function (item) {
      return { envelope: item.envelope, fields: [{ key: 'tender', value: tender.id }, { key: 'envelope', value: item.envelope }] };
    });
    // A resumed task is sent to this address again (with a fresh token, should it change).
    var run = { tasks: {}, percent: {}, results: {}, paused: {}, total: packages.length,
                url: url + '?access_token=' + encodeURIComponent(P.token()) };
    state.upload = run;
    var handlers = {
      uploadStarted: function (ctx) {
        if (ctx.uuid !== run.uuid) { return; }
        run.tasks[ctx.statusIndex] = ctx;
        P.say('upload-message', P.fill(T.uploadingEnvelope, envelopeTitle(ctx.name)), 'busy');
      },
      uploadProgress: function (ctx) {
        if (ctx.uuid !== run.uuid) { return; }
        run.percent[ctx.statusIndex] = Number(ctx.percent) || 0;
        var sum = 0;
        for (var key in run.percent) { if (run.percent.hasOwnProperty(key)) { sum += run.percent[key]; } }
        P.setProgress('upload-progress', sum / run.total);
      },
      uploadStopped: function (ctx) {
        if (ctx.uuid !== run.uuid) { return; }
        run.paused[ctx.statusIndex] = ctx;
        uploadButtons(false, true);
        P.say('upload-message', T.uploadPaused, '');
      },
      uploadError: function (ctx) {
        if (ctx.uuid !== run.uuid || ctx.cancelled) { return; }
        P.say('upload-message', P.failure(P.fill(T.uploadFailedOne, envelopeTitle(ctx.name)), ctx), 'error');
      },
      uploadFinished: function (ctx) {
        if (ctx.uuid !== run.uuid) { return; }
        var reply = {};
        try { reply = JSON.parse(ctx.reply || '{}'); } catch (e) { reply = {}; }
        var accepted = ctx.success && reply.status === 'ok';
        run.results[ctx.statusIndex] = { ok: accepted,
          message: accepted ? '' : (reply.message || ctx.errorMessage || T.noReason), cancelled: !!ctx.cancelled };
        if (accepted) { run.percent[ctx.statusIndex] = 100; }
      }
    };
    function connectAll(on) {
      for (var name in handlers) {
        if (handlers.hasOwnProperty(name)) { core()[name][on ? 'connect' : 'disconnect'](handlers[name]); }
      }
    }
    connectAll(true);
    P.setProgress('upload-progress', 0);
    P.say('upload-message', T.uploading, 'busy');
    uploadButtons(true, false);
    var answered = QueltoLib.request('upload', 'uploaded', { url: url, owner: state.me.id, objId: tender.id,
      packages: packages, accessToken: P.token(), isMultipart: true }, 0);
    // The answer's "uuid" names this request; the signals before it are matched by it too.
    run.uuid = null;
    var pendingUuid = function (ctx) { if (!run.uuid && ctx.uuid) { run.uuid = ctx.uuid; handlers.uploadStarted(ctx); } };
    core().uploadStarted.connect(pendingUuid);
    answered.then(function (answer) {
      core().uploadStarted.disconnect(pendingUuid);
      connectAll(false);
      uploadButtons(false, false);
      if (answer.uuid && !run.uuid) { run.uuid = answer.uuid; }
      var failed = [];
      for (var index in run.results) {
        if (run.results.hasOwnProperty(index) && !run.results[index].ok) { failed.push(run.results[index]); }
      }
      if (!answer.success || failed.length > 0) {
        P.hideProgress('upload-progress');
        var cancelled = failed.length > 0 && failed.every(function (result) { return result.cancelled; });
        var why = failed.length > 0 ? { errorMessage: failed[0].message } : answer;
        P.say('upload-message', cancelled ? T.uploadCancelled : P.failure(T.uploadFailed, why), 'error');
        return;
      }
      P.setProgress('upload-progress', 100);
      P.say('upload-message', P.fill(T.uploaded, state.packages.length), 'ok');
      createReceipt();
    });
  }

  function pauseUpload() {
    if (state.upload && state.upload.uuid) { core().uploadPause({ uuid: state.upload.uuid }); }
  }

  function resumeUpload() {
    var run = state.upload;
    if (!run) { return; }
    for (var index in run.paused) {
      if (!run.paused.hasOwnProperty(index)) { continue; }
      var task = {};
      var stopped = run.paused[index];
      for (var key in stopped) {
        if (stopped.hasOwnProperty(key) && ['paused', 'bytesSent', 'bytesTotal', 'percent'].indexOf(key) < 0) {
          task[key] = stopped[key];
        }
      }
      task.forced = true;
      task.url = run.url;
      core().uploadStart(task);
    }
    run.paused = {};
    uploadButtons(true, false);
    P.say('upload-message', T.uploadResumed, 'busy');
  }

  function cancelUpload() {
    if (state.upload && state.upload.uuid) { core().uploadCancel({ uuid: state.upload.uuid }); }
  }

  // ---- receipt and history ------------------------------------------------------------

  function sentDate() {
    var days = ['Minggu', 'Senin', 'Selasa', 'Rabu', 'Kamis', 'Jumat', 'Sabtu'];
    var now = new Date();
    function two(n) { return (n < 10 ? '0' : '') + n; }
    return days[now.getDay()] + ', ' + two(now.getDate()) + '-' + two(now.getMonth() + 1) + '-' + now.getFullYear() +
      ' ' + two(now.getHours()) + ':' + two(now.getMinutes());
  }

  function documentNames(envelope) {
    var names = [];
    (state.envelopes[envelope] || []).forEach(function (category) {
      category.paths.forEach(function (path) { names.push(baseName(path)); });
    });
    return names.join(', ');
  }

  function createReceipt() {
    var tender = state.tender;
    var names = tender.envelopes || [];
    var administrative = names.filter(function (name) { return name !== 'harga'; })
      .map(documentNames).join(', ');
    var total = String(window.QueltoPrice.total().toFixed(2));
    var lines = ['Struk pengiriman dokumen penawaran', 'Lelang: ' + tender.id + ' - ' + tender.name,
                 'Peserta: ' + (state.me.name || state.me.id) + ' (' + state.me.id + ')'];
    state.packages.forEach(function (item) { lines.push('Paket ' + item.envelope + ': ' + baseName(item.filePath) + ' MD5 ' + item.md5); });
    P.$('receipt-card').className = 'card';
    P.say('receipt-message', T.receiptMaking, 'busy');
    var onCreated = function (path, success) {
      core().receiptCreated.disconnect(onCreated);
      var match = /\{([0-9a-f]{32})\}$/.exec(path || '');
      P.$('receipt-path').textContent = path || '-';
      P.$('receipt-hash').textContent = match ? match[1] : '-';
      P.$('receipt-open').onclick = function () { core().fileOpenExternally({ href: path }); };
      P.say('receipt-message', success ? T.receiptMade : T.receiptNotWritten, success ? 'busy' : 'error');
    };
    var onSent = function (answer) {
      core().notifyEmailSent.disconnect(onSent);
      core().sorted.disconnect(onFailed);
      var reply = {};
      try { reply = JSON.parse(answer.body || '{}'); } catch (e) { reply = {}; }
      if (answer.code === 200 && reply.status === 'ok') {
        P.say('receipt-message', T.receiptKept, 'ok');
      } else {
        P.say('receipt-message', P.fill(T.receiptNotKept, reply.message || answer.code), 'error');
      }
      loadHistory();
    };
    // A failed receipt e-mail is answered on the sorting signal.
    var onFailed = function (answer) {
      core().notifyEmailSent.disconnect(onSent);
      core().sorted.disconnect(onFailed);
      P.say('receipt-message', P.failure(T.receiptNotSent, answer), 'error');
    };
    core().receiptCreated.connect(onCreated);
    core().notifyEmailSent.connect(onSent);
    core().sorted.connect(onFailed);
    core().createReceipt(location.href, lines.join('\n'), tender.id, state.me.id, sentDate(), '.txt',
      P.$('period').value, total, administrative, documentNames('harga'));
  }

  function loadHistory() {
    if (!state.tender) { return; }
    P.say('history-message', T.historyLoading, 'busy');
    var onHistory = function (answer) {
      core().history.disconnect(onHistory);
      var reply = {};
      try { reply = JSON.parse(answer.rawData || '{}'); } catch (e) { reply = {}; }
      if (!answer.success || reply.status !== 'ok') {
        P.say('history-message', P.failure(T.historyFailed, { errorMessage: reply.message || answer.errorMessage }), 'error');
        return;
      }
      var body = P.$('history');
      P.clear(body);
      (reply.history || []).forEach(function (entry) {
        var row = document.createElement('tr');
        row.appendChild(P.element('td', P.dateText(entry.time)));
        row.appendChild(P.element('td', entry.event));
        row.appendChild(P.element('td', entry.detail));
        body.appendChild(row);
      });
      P.say('history-message', P.fill(T.historyShown, (reply.history || []).length), 'ok');
    };
    core().history.connect(onHistory);
    core().apiHistory(P.apiUrl('/api/history', '&tender=' + encodeURIComponent(state.tender.id)),
      Number(state.tender.number) || 0);
  }

  function start() {
    P.applyTexts();
    if (!P.insideQuelto()) { return; }
    P.$('seal-button').onclick = seal;
    P.$('upload-button').onclick = upload;
    P.$('pause-button').onclick = pauseUpload;
    P.$('resume-button').onclick = resumeUpload;
    P.$('cancel-button').onclick = cancelUpload;
    P.$('history-button').onclick = loadHistory;
    P.whoAmI().then(function (me) {
      state.me = me;
      P.offerDemoSwitch(me);
      return P.api('/api/tenders');
    }).then(function (answer) {
      P.showTenders(answer.tenders || [], T.noOpenTenders, chooseTender);
    }, function (error) { P.say('page-message', P.fill(T.serviceFailed, error.message), 'error'); });
  }

  window.QueltoBidder = { state: state, chooseTender: chooseTender, seal: seal, upload: upload };
  start();
})();
