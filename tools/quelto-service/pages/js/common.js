// Shared by the workflow pages: the service's JSON API, the texts of the chosen language,
// messages, progress bars and the switch between the demo users.
(function () {
  var tables = window.QueltoTexts || {};
  var T = (window.QueltoLib && QueltoLib.pickTexts) ? QueltoLib.pickTexts(tables) : tables.id;

  function $(id) { return document.getElementById(id); }

  function token() {
    var match = /[?&]access_token=([^&#]*)/.exec(location.search);
    return match ? decodeURIComponent(match[1]) : '';
  }

  // An address of this service with the page's access token; extra is appended as is.
  function apiUrl(path, extra) {
    return location.protocol + '//' + location.host + path + '?access_token=' + encodeURIComponent(token()) +
      (extra || '');
  }

  // A GET of the service's JSON API; resolves with the answer when its "status" is "ok",
  // rejects with the service's own message otherwise.
  function api(path) {
    return new Promise(function (resolve, reject) {
      var xhr = new XMLHttpRequest();
      xhr.open('GET', apiUrl(path));
      xhr.onload = function () {
        var answer = null;
        try { answer = JSON.parse(xhr.responseText); } catch (e) { answer = null; }
        if (answer && answer.status === 'ok') { resolve(answer); return; }
        reject(new Error(answer && answer.message ? answer.message : T.serviceStatus + ' ' + xhr.status));
      };
      xhr.onerror = function () { reject(new Error(T.serviceUnreachable)); };
      xhr.send();
    });
  }

  // Fills {0}, {1}, ... with the arguments after the text.
  function fill(text) {
    var args = arguments;
    return String(text).replace(/\{(\d+)\}/g, function (all, n) {
      var value = args[Number(n) + 1];
      return value === undefined ? all : String(value);
    });
  }

  function say(id, text, kind) {
    var box = $(id);
    if (!box) { return; }
    box.textContent = text;
    box.className = 'message ' + (kind || '');
  }

  // A refusal of the controller in words: its own "errorMessage" after our sentence.
  function failure(sentence, answer) {
    var reason = answer && answer.errorMessage ? answer.errorMessage : T.noReason;
    return sentence + ' ' + T.reason + ' ' + reason;
  }

  function setProgress(id, percent) {
    var bar = $(id);
    if (!bar) { return; }
    var value = Math.max(0, Math.min(100, Math.round(Number(percent) || 0)));
    bar.parentNode.className = 'progress';
    bar.style.width = value + '%';
    bar.textContent = value + '%';
  }

  function hideProgress(id) {
    var bar = $(id);
    if (bar) { bar.parentNode.className = 'progress hidden'; }
  }

  function clear(node) { while (node.firstChild) { node.removeChild(node.firstChild); } }

  function element(tag, text, className) {
    var node = document.createElement(tag);
    if (text !== undefined && text !== null) { node.textContent = text; }
    if (className) { node.className = className; }
    return node;
  }

  function button(text, onClick, className) {
    var node = element('button', text, className);
    node.onclick = onClick;
    return node;
  }

  // An ISO date and time of the service as a person reads it.
  function dateText(iso) {
    if (!iso) { return '-'; }
    return String(iso).replace('T', ' ').replace(/\.\d+/, '').replace(/Z$/, ' UTC');
  }

  function rupiah(value) {
    var number = Number(value) || 0;
    var parts = number.toFixed(2).split('.');
    return 'Rp ' + parts[0].replace(/\B(?=(\d{3})+(?!\d))/g, '.') + ',' + parts[1];
  }

  // Texts that do not change with the language: the page's fixed labels.
  function applyTexts() {
    var nodes = document.querySelectorAll('[data-text]');
    for (var i = 0; i < nodes.length; i++) {
      var text = T[nodes[i].getAttribute('data-text')];
      if (text !== undefined) { nodes[i].textContent = text; }
    }
  }

  // Demo mode: a link that opens the same service as the other demo user.
  function offerDemoSwitch(me) {
    api('/api/demo/users').then(function (answer) {
      var others = (answer.users || []).filter(function (user) { return user.id !== me.id; });
      var box = $('demo-switch');
      if (!box || others.length === 0) { return; }
      clear(box);
      others.forEach(function (user) {
        var link = element('a', fill(T.switchTo, user.name || user.id,
                                     user.role === 'panitia' ? T.rolePanitia : T.rolePeserta), 'switch');
        link.href = '#';
        link.id = 'switch-' + user.id;
        link.onclick = function (event) {
          event.preventDefault();
          say('page-message', fill(T.switching, user.name || user.id), 'busy');
          window.Quelto.loadPage({ rootUrl: location.protocol + '//' + location.host + '/app/index.html',
                                   token: user.token });
        };
        box.appendChild(link);
      });
    }, function () { /* not a demo service: no switch */ });
  }

  // The person this page belongs to; shown in the header.
  function whoAmI() {
    return api('/api/me').then(function (answer) {
      var user = answer.user || {};
      var who = $('who');
      if (who) { who.textContent = fill(T.loggedInAs, user.name || user.id, user.id); }
      return user;
    });
  }

  // Quelto answers here when it will not open a service address.
  function listenForRefusals() {
    if (window.Quelto && window.Quelto.loadPageRefused) {
      window.Quelto.loadPageRefused.connect(function (answer) { say('page-message', answer.message, 'error'); });
    }
  }

  // The tenders table of both pages: one row a tender, with a button that chooses it.
  function showTenders(tenders, emptyText, onChoose) {
    var body = $('tenders');
    clear(body);
    if (tenders.length === 0) { say('tenders-message', emptyText, ''); return; }
    tenders.forEach(function (tender) {
      var row = document.createElement('tr');
      row.appendChild(element('td', tender.id));
      row.appendChild(element('td', tender.name));
      row.appendChild(element('td', dateText(tender.closesAt)));
      var cell = document.createElement('td');
      var choose = button(T.chooseTender, function () { onChoose(tender); });
      choose.id = 'choose-' + tender.id;
      cell.appendChild(choose);
      row.appendChild(cell);
      body.appendChild(row);
    });
    say('tenders-message', fill(T.tendersShown, tenders.length), 'ok');
  }

  function insideQuelto() {
    if (window.Quelto && window.QueltoLib) { listenForRefusals(); return true; }
    say('page-message', T.outsideQuelto, 'error');
    return false;
  }

  window.QueltoPages = {
    T: T, $: $, token: token, apiUrl: apiUrl, api: api, fill: fill, say: say, failure: failure,
    setProgress: setProgress, hideProgress: hideProgress, clear: clear, element: element, button: button,
    rupiah: rupiah, dateText: dateText, applyTexts: applyTexts, offerDemoSwitch: offerDemoSwitch, whoAmI: whoAmI,
    insideQuelto: insideQuelto, showTenders: showTenders
  };
})();
