// The start page: accounts, workspace folder, proxy mode and the way to the service page.
(function () {
  var ANSWER_TIMEOUT = 30000;
  // The texts in the program's language (js/texts.<language>.js); Indonesian without Quelto.
  var tables = window.QueltoPageTexts || {};
  var T = (window.QueltoLib ? QueltoLib.pickTexts(tables) : tables.id).start;

  function $(id) { return document.getElementById(id); }

  // The text with each {key} replaced by values[key].
  function fill(text, values) {
    return text.replace(/\{(\w+)\}/g, function (all, key) { return values.hasOwnProperty(key) ? values[key] : all; });
  }

  // Every element with data-text shows the text of that key.
  function showTexts() {
    var marked = document.querySelectorAll('[data-text]');
    for (var i = 0; i < marked.length; i++) { marked[i].textContent = T[marked[i].getAttribute('data-text')]; }
    document.documentElement.lang = window.QueltoLib ? QueltoLib.language() : 'id';
  }

  function say(id, text, kind) {
    var box = $(id);
    box.textContent = text;
    box.className = 'message ' + (kind || '');
  }

  function core() { return window.Quelto; }

  // Runs one request: the button is disabled and a busy text shown until the answer.
  function withBusy(buttonId, messageId, busyText, work) {
    var button = $(buttonId);
    button.disabled = true;
    say(messageId, busyText, 'busy');
    return work().then(function (result) {
      button.disabled = false;
      return result;
    }, function (error) {
      button.disabled = false;
      say(messageId, (error && error.message) || T.noAnswer, 'error');
      throw error;
    });
  }

  function showLoggedIn(name) {
    $('who').textContent = name ? fill(T.loggedInAs, { name: name }) : T.notLoggedIn;
    $('login-card').className = name ? 'card hidden' : 'card';
    $('register-card').className = name ? 'card hidden' : 'card';
    $('session-card').className = name ? 'card' : 'card hidden';
    if (name) {
      $('workspace').textContent = core().userWorkspace || '-';
      showProxy();
    }
  }

  function showProxy() {
    var type = 'noproxy';
    var settings = {};
    try { settings = JSON.parse(core().proxyJson || '{}'); type = settings.type || 'noproxy'; } catch (e) { type = 'noproxy'; }
    var radios = document.getElementsByName('proxy');
    for (var i = 0; i < radios.length; i++) { radios[i].checked = radios[i].value === type; }
    $('proxy-host').value = settings.host || '';
    $('proxy-port').value = settings.port || '';
    $('proxy-user').value = settings.user || '';
    $('proxy-password').value = '';
    $('manual-proxy').className = type === 'manual' ? '' : 'hidden';
  }

  function selectedProxy() {
    var radios = document.getElementsByName('proxy');
    for (var i = 0; i < radios.length; i++) { if (radios[i].checked) { return radios[i].value; } }
    return '';
  }

  function register() {
    var ctx = { username: $('register-username').value, password: $('register-password').value,
                password2: $('register-password2').value };
    if (!ctx.username || !ctx.password) { say('register-message', T.registerEnterBoth, 'error'); return; }
    if (ctx.password !== ctx.password2) { say('register-message', T.passwordsDiffer, 'error'); return; }
    withBusy('register-button', 'register-message', T.registering, function () {
      return QueltoLib.call('userRegister', 'userRegistered', ctx, ANSWER_TIMEOUT);
    }).then(function (answer) {
      if (answer.success) {
        say('register-message', fill(T.registered, { name: ctx.username }), 'ok');
        $('login-username').value = ctx.username;
        $('register-password').value = '';
        $('register-password2').value = '';
      } else {
        say('register-message', T.registerFailed, 'error');
      }
    });
  }

  function login() {
    var ctx = { username: $('login-username').value, password: $('login-password').value };
    if (!ctx.username || !ctx.password) { say('login-message', T.loginEnterBoth, 'error'); return; }
    withBusy('login-button', 'login-message', T.loggingIn, function () {
      return QueltoLib.call('userLogin', 'userLoggedIn', ctx, ANSWER_TIMEOUT);
    }).then(function (answer) {
      $('login-password').value = '';
      if (answer.success) {
        say('login-message', '', '');
        showLoggedIn(ctx.username);
        say('logout-message', fill(T.welcome, { name: ctx.username }), 'ok');
      } else {
        say('login-message', T.loginFailed, 'error');
      }
    });
  }

  function logout() {
    // After a log-out the page host shows this page afresh.
    withBusy('logout-button', 'logout-message', T.loggingOut, function () {
      return QueltoLib.call('userLogout', 'userLoggedOut', {}, ANSWER_TIMEOUT);
    }).then(function (answer) {
      showLoggedIn('');
      say('login-message', answer.success ? T.loggedOut : T.logoutNotStored, answer.success ? 'ok' : 'error');
    });
  }

  function chooseWorkspace() {
    withBusy('workspace-button', 'workspace-message', T.chooseInDialog, function () {
      return QueltoLib.request('dirSelect', 'dirSelected', {}, 0);
    }).then(function (answer) {
      if (!answer.dir) { say('workspace-message', T.noFolder, 'error'); return; }
      core().userPrepareWorkspace({ dir: answer.dir });
      core().userWorkspace = answer.dir;
      $('workspace').textContent = core().userWorkspace;
      say('workspace-message', T.workspaceSet, 'ok');
    });
  }

  function applyProxy() {
    var mode = selectedProxy();
    if (mode === 'auto') {
      withBusy('proxy-button', 'proxy-message', T.askingSystemProxy, function () {
        var done = QueltoLib.call('setAutoProxy', 'systemProxyChecked', undefined, ANSWER_TIMEOUT);
        return done;
      }).then(function (type) {
        say('proxy-message', type === -1 ? T.systemHasNoProxy : T.usingSystemProxy, 'ok');
      });
    } else if (mode === 'manual') {
      var ctx = { host: $('proxy-host').value, port: $('proxy-port').value, user: $('proxy-user').value,
                  password: $('proxy-password').value };
      if (!ctx.host || !ctx.port) { say('proxy-message', T.enterProxy, 'error'); return; }
      if (ctx.user && !ctx.password) { say('proxy-message', T.proxyUserNeedsPassword, 'error'); return; }
      var ok = core().setManualProxy(ctx);
      say('proxy-message', ok ? fill(T.usingProxy, { host: ctx.host, port: ctx.port }) : T.proxyNotStored,
          ok ? 'ok' : 'error');
    } else if (mode === 'noproxy') {
      var stored = core().setNoProxy();
      say('proxy-message', stored ? T.direct : T.directNotStored, stored ? 'ok' : 'error');
    } else {
      say('proxy-message', T.chooseProxyMode, 'error');
    }
  }

  function openService() {
    var rootUrl = $('service-url').value.trim();
    var token = $('service-token').value;
    if (!/^https?:\/\//.test(rootUrl)) { say('service-message', T.enterServiceUrl, 'error'); return; }
    if (!token) { say('service-message', T.enterToken, 'error'); return; }
    say('service-message', T.openingService, 'busy');
    core().loadPage({ rootUrl: rootUrl, token: token });
  }

  // A program started for a service of its own (scripts/run) offers that service's address and
  // token; what the person typed stays.
  function fillServiceDefaults() {
    if (typeof core().serviceDefaults !== 'function') { return; }
    var defaults = core().serviceDefaults() || {};
    if (!$('service-url').value && defaults.url) { $('service-url').value = defaults.url; }
    if (!$('service-token').value && defaults.token) { $('service-token').value = defaults.token; }
  }

  function start() {
    showTexts();
    if (!core() || !window.QueltoLib) {
      $('who').textContent = T.notLoggedIn;
      say('login-message', T.outsideQuelto, 'error');
      return;
    }
    $('register-button').onclick = register;
    $('login-button').onclick = login;
    $('logout-button').onclick = logout;
    $('workspace-button').onclick = chooseWorkspace;
    $('proxy-button').onclick = applyProxy;
    $('service-button').onclick = openService;
    // Quelto answers here, at once, when it will not open the address (plain http:// to another machine).
    core().loadPageRefused.connect(function (answer) { say('service-message', answer.message, 'error'); });
    var radios = document.getElementsByName('proxy');
    for (var i = 0; i < radios.length; i++) {
      radios[i].onchange = function () { $('manual-proxy').className = selectedProxy() === 'manual' ? '' : 'hidden'; };
    }
    showLoggedIn(core().userActive || '');
    fillServiceDefaults();
  }

  start();
})();
