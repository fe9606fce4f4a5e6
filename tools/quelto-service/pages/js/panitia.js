// The committee's page: the tender's received packages -> download -> open with the tender's
// private key -> the documents of each bidder -> ranking of the price offers.
(function () {
  var P = window.QueltoPages;
  var T = P.T;
  var ANSWER_TIMEOUT = 60000;
  var state = { me: null, tender: null, envelope: '', packages: [], downloaded: {}, opened: {} };

  function core() { return window.Quelto; }

  function envelopeOfPackage(name) {
    var match = /\{([^}]*)\}\.rhs$/.exec(name || '');
    return match ? match[1] : '';
  }

  function bidderName(id) {
    for (var i = 0; i < state.packages.length; i++) {
      if (state.packages[i].bidder === id) { return state.packages[i].bidderName || id; }
    }
    return id;
  }

  function sizeText(bytes) {
    var units = ['bytes', 'KB', 'MB', 'GB'];
    var value = Number(bytes) || 0;
    var unit = 0;
    while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit++; }
    return value.toFixed(2) + ' ' + units[unit];
  }

  // ---- tenders and the session --------------------------------------------------------

  function chooseTender(tender) {
    state.tender = tender;
    P.$('packages-card').className = 'card';
    P.$('packages-title').textContent = P.fill(T.packagesOf, tender.name, tender.id);
    var select = P.$('envelope');
    P.clear(select);
    (tender.envelopes || []).forEach(function (envelope) {
      var option = P.element('option', envelope === 'harga' ? T.envelopePrice : T.envelopeAdministrative);
      option.value = envelope;
      select.appendChild(option);
    });
    P.say('session-message', T.preparing, 'busy');
    QueltoLib.request('prepare', 'prepared', { owner: state.me.id, objId: tender.id }, ANSWER_TIMEOUT)
      .then(function (answer) {
        if (answer.success === false) { P.say('session-message', P.failure(T.prepareFailed, answer), 'error'); return; }
        P.say('session-message', P.fill(T.prepared, tender.id), 'ok');
        P.$('ranking-card').className = 'card';
        loadPackages();
      }, function (error) { P.say('session-message', P.fill(T.noAnswer, error.message), 'error'); });
  }

  function loadPackages() {
    state.envelope = P.$('envelope').value;
    state.downloaded = {};
    state.opened = {};
    P.$('download-button').disabled = true;
    P.$('open-button').disabled = true;
    P.say('packages-message', T.packagesLoading, 'busy');
    P.api('/api/tenders/' + encodeURIComponent(state.tender.id) + '/packages').then(function (answer) {
      state.packages = (answer.packages || []).filter(function (item) {
        return envelopeOfPackage(item.name) === state.envelope;
      });
      showPackages();
      P.say('packages-message', P.fill(T.packagesShown, state.packages.length), state.packages.length ? 'ok' : '');
      P.$('download-button').disabled = state.packages.length === 0;
    }, function (error) { P.say('packages-message', P.fill(T.serviceFailed, error.message), 'error'); });
  }

  function packageState(item) {
    if (state.opened[item.bidder] !== undefined) { return state.opened[item.bidder] ? T.stateOpened : T.stateOpenFailed; }
    var downloaded = state.downloaded[item.bidder];
    if (downloaded) { return downloaded.hash === item.md5 ? T.stateDownloaded : T.stateHashDiffers; }
    return T.stateAtService;
  }

  function showPackages() {
    var body = P.$('packages');
    P.clear(body);
    state.packages.forEach(function (item) {
      var row = document.createElement('tr');
      row.id = 'package-' + item.bidder;
      row.appendChild(P.element('td', item.bidderName || item.bidder));
      row.appendChild(P.element('td', item.name));
      row.appendChild(P.element('td', sizeText(item.size)));
      row.appendChild(P.element('td', P.dateText(item.receivedAt)));
      row.appendChild(P.element('td', packageState(item), 'state'));
      body.appendChild(row);
    });
  }

  // ---- download -----------------------------------------------------------------------

  function download() {
    var request = { owner: state.me.id, objId: state.tender.id, envelope: state.envelope, accessToken: P.token(),
      packages: state.packages.map(function (item) { return { url: item.url, owner: item.bidder, force: true }; }) };
    var percent = {};
    var onProgress = function (ctx) {
      percent[ctx.statusIndex] = Number(ctx.percent) || 0;
      var sum = 0;
      for (var key in percent) { if (percent.hasOwnProperty(key)) { sum += percent[key]; } }
      P.setProgress('download-progress', sum / state.packages.length);
    };
    var onError = function (ctx) {
      P.say('download-message', P.failure(P.fill(T.downloadFailedOne, bidderName(ctx.packageOwner)), ctx), 'error');
    };
    core().downloadProgress.connect(onProgress);
    core().downloadError.connect(onError);
    P.$('download-button').disabled = true;
    P.setProgress('download-progress', 0);
    P.say('download-message', T.downloading, 'busy');
    QueltoLib.request('download', 'downloaded', request, 0).then(function (answer) {
      core().downloadProgress.disconnect(onProgress);
      core().downloadError.disconnect(onError);
      P.$('download-button').disabled = false;
      (answer.data || []).forEach(function (item) {
        state.downloaded[item.packageOwner] = { hash: item.hash, isRHS: item.isRHS, filePath: item.filePath };
      });
      showPackages();
      if (!answer.success) { P.hideProgress('download-progress'); P.say('download-message', P.failure(T.downloadFailed, answer), 'error'); return; }
      var differs = state.packages.filter(function (item) { return state.downloaded[item.bidder].hash !== item.md5; });
      if (differs.length > 0) {
        P.say('download-message', P.fill(T.hashDiffers, differs.map(function (item) { return bidderName(item.bidder); }).join(', ')), 'error');
        return;
      }
      P.setProgress('download-progress', 100);
      P.say('download-message', P.fill(T.downloaded, (answer.data || []).length), 'ok');
      P.$('open-button').disabled = false;
    });
  }

  // ---- opening ------------------------------------------------------------------------

  function openPackages() {
    var bidders = state.packages.map(function (item) { return item.bidder; })
      .filter(function (bidder) { return state.downloaded[bidder]; });
    P.$('open-button').disabled = true;
    P.say('open-message', T.fetchingKey, 'busy');
    P.api('/api/tenders/' + encodeURIComponent(state.tender.id) + '/private-key').then(function (answer) {
      var percent = {};
      var onProgress = function (ctx) {
        percent[ctx.owner] = Number(ctx.progress) || 0;
        var sum = 0;
        for (var key in percent) { if (percent.hasOwnProperty(key)) { sum += percent[key]; } }
        P.setProgress('open-progress', sum / bidders.length);
      };
      var onStarted = function (ctx) { P.say('open-message', P.fill(T.openingOne, bidderName(ctx.owner)), 'busy'); };
      core().unpackProgress.connect(onProgress);
      core().unpackStarted.connect(onStarted);
      P.setProgress('open-progress', 0);
      var request = { owner: state.me.id, objId: state.tender.id, envelope: state.envelope, key: answer.privateKey,
        packageOwners: bidders };
      answer = null;
      return QueltoLib.request('unpack', 'unpacked', request, 0).then(function (summary) {
        core().unpackProgress.disconnect(onProgress);
        core().unpackStarted.disconnect(onStarted);
        return summary;
      });
    }).then(function (summary) {
      P.$('open-button').disabled = false;
      if (!summary.success) { P.hideProgress('open-progress'); P.say('open-message', P.failure(T.openFailed, summary), 'error'); return; }
      var map = summary.successMap || {};
      (summary.data || []).forEach(function (item) {
        state.opened[item.owner] = map[item.owner] === true;
        state.opened[item.owner + ':dir'] = item.resultDirPath;
      });
      var failed = bidders.filter(function (bidder) { return map[bidder] !== true; });
      showPackages();
      showDocuments(bidders);
      P.setProgress('open-progress', 100);
      if (failed.length > 0) {
        P.say('open-message', P.fill(T.openedSome, bidders.length - failed.length, failed.map(bidderName).join(', ')), 'error');
      } else {
        P.say('open-message', P.fill(T.opened, bidders.length), 'ok');
      }
    }, function (error) {
      P.$('open-button').disabled = false;
      P.say('open-message', P.fill(T.keyFailed, error.message), 'error');
    });
  }

  function showDocuments(bidders) {
    var box = P.$('documents');
    P.clear(box);
    P.$('documents-card').className = 'card';
    bidders.forEach(function (bidder) {
      if (!state.opened[bidder]) { return; }
      var part = P.element('div', null, 'bidder-documents');
      part.id = 'documents-' + bidder;
      part.appendChild(P.element('h3', bidderName(bidder) + ' — ' + (state.envelope === 'harga' ? T.envelopePrice : T.envelopeAdministrative)));
      var related = core().checkRelatedDocs({ owner: state.me.id, objId: state.tender.id, envelope: state.envelope,
        packageOwner: bidder }) || [];
      var sizes = core().checkSizeDocs(state.opened[bidder + ':dir']) || [];
      related.forEach(function (folder) {
        var line = P.element('div', null, 'category');
        var parts = folder.name.split(' ~ ');
        // The envelope's own form data (the price items) travels in a folder of its own.
        var isFormData = folder.name === state.envelope + '.rhs' || folder.name === state.envelope + ' rhs';
        line.appendChild(P.element('strong', isFormData ? T.formData : (parts.length > 1 ? parts[0] + ': ' + parts[1] : folder.name)));
        line.appendChild(P.button(T.openFolder, function () { core().fileOpenExternally({ href: folder.href }); }, 'secondary small'));
        var list = P.element('ul', null, 'files');
        sizes.forEach(function (entry) {
          if (entry.category + ' ~ ' + entry.title !== folder.name && entry.category !== folder.name) { return; }
          (entry.files || []).forEach(function (file) { list.appendChild(P.element('li', file.fileName)); });
        });
        line.appendChild(list);
        part.appendChild(line);
      });
      if (related.length === 0) { part.appendChild(P.element('p', T.noDocuments)); }
      box.appendChild(part);
    });
  }

  // ---- ranking ------------------------------------------------------------------------

  function sortOffers() {
    var sortUrl = location.protocol + '//' + location.host + '/api/tenders/' + encodeURIComponent(state.tender.id) + '/sort';
    // The controller gathers the opened price documents and hands the payload back here;
    // this page sends it on.
    var listening = true;
    function stopListening() {
      if (listening) { listening = false; core().serializeObjectForSorting.disconnect(onPayload); }
    }
    var onPayload = function (ctx) {
      stopListening();
      P.say('sort-message', P.fill(T.sortSending, (ctx.payload && ctx.payload.data || []).length), 'busy');
      core().sortApplyExec({ success: true, url: sortUrl + '?access_token=' + encodeURIComponent(P.token()),
        payload: ctx.oldFormatPayload });
    };
    core().serializeObjectForSorting.connect(onPayload);
    P.$('sort-button').disabled = true;
    P.say('sort-message', T.sorting, 'busy');
    QueltoLib.request('sort', 'sorted', { owner: state.me.id, objId: state.tender.id, envelope: 'harga', url: sortUrl,
      accessToken: P.token() }, 0).then(function (answer) {
      stopListening();
      P.$('sort-button').disabled = false;
      var reply = {};
      try { reply = JSON.parse(answer.rawData || '{}'); } catch (e) { reply = {}; }
      if (!answer.success || reply.status !== 'ok') {
        P.say('sort-message', P.failure(T.sortFailed, { errorMessage: reply.message || answer.errorMessage }), 'error');
        return;
      }
      var body = P.$('ranking');
      P.clear(body);
      (reply.ranking || []).forEach(function (entry) {
        var row = document.createElement('tr');
        row.className = 'rank';
        row.setAttribute('data-bidder', entry.bidder);
        row.appendChild(P.element('td', String(entry.rank)));
        row.appendChild(P.element('td', bidderName(entry.bidder)));
        row.appendChild(P.element('td', P.rupiah(entry.total), 'number'));
        body.appendChild(row);
      });
      P.say('sort-message', P.fill(T.sorted, (reply.ranking || []).length), 'ok');
    });
  }

  function start() {
    P.applyTexts();
    if (!P.insideQuelto()) { return; }
    P.$('envelope').onchange = loadPackages;
    P.$('refresh-button').onclick = loadPackages;
    P.$('download-button').onclick = download;
    P.$('open-button').onclick = openPackages;
    P.$('sort-button').onclick = sortOffers;
    P.whoAmI().then(function (me) {
      state.me = me;
      P.offerDemoSwitch(me);
      return P.api('/api/tenders');
    }).then(function (answer) {
      P.showTenders(answer.tenders || [], T.noCommitteeTenders, chooseTender);
    }, function (error) { P.say('page-message', P.fill(T.serviceFailed, error.message), 'error'); });
  }

  window.QueltoCommittee = { state: state, chooseTender: chooseTender, download: download, open: openPackages, sort: sortOffers };
  start();
})();
