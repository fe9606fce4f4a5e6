// The start page: accounts, workspace folder, proxy mode and the way to the service page.
(function () {
  var ANSWER_TIMEOUT = 30000;

  function $(id) { return document.getElementById(id); }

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
      say(messageId, (error && error.message) || 'Quelto did not answer.', 'error');
      throw error;
    });
  }

  function showLoggedIn(name) {
    $('who').textContent = name ? 'Logged in as ' + name : 'Not logged in';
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
    if (!ctx.username || !ctx.password) { say('register-message', 'Enter a user name and a password.', 'error'); return; }
    if (ctx.password !== ctx.password2) { say('register-message', 'The two passwords differ.', 'error'); return; }
    withBusy('register-button', 'register-message', 'Registering…', function () {
      return QueltoLib.call('userRegister', 'userRegistered', ctx, ANSWER_TIMEOUT);
    }).then(function (answer) {
      if (answer.success) {
        say('register-message', 'User ' + ctx.username + ' is registered. You can log in now.', 'ok');
        $('login-username').value = ctx.username;
        $('register-password').value = '';
        $('register-password2').value = '';
      } else {
        say('register-message', 'Registration failed: the user may already exist.', 'error');
      }
    });
  }

  function login() {
    var ctx = { username: $('login-username').value, password: $('login-password').value };
    if (!ctx.username || !ctx.password) { say('login-message', 'Enter your user name and password.', 'error'); return; }
    withBusy('login-button', 'login-message', 'Logging in…', function () {
      return QueltoLib.call('userLogin', 'userLoggedIn', ctx, ANSWER_TIMEOUT);
    }).then(function (answer) {
      $('login-password').value = '';
      if (answer.success) {
        say('login-message', '', '');
        showLoggedIn(ctx.username);
        say('logout-message', 'Welcome, ' + ctx.username + '.', 'ok');
      } else {
        say('login-message', 'Log in failed: wrong user name or password, or another user is logged in.', 'error');
      }
    });
  }

  function logout() {
    // After a log-out the page host shows this page afresh.
    withBusy('logout-button', 'logout-message', 'Logging out…', function () {
      return QueltoLib.call('userLogout', 'userLoggedOut', {}, ANSWER_TIMEOUT);
    }).then(function (answer) {
      showLoggedIn('');
      say('login-message', answer.success ? 'You are logged out.' : 'Log out could not be stored.', answer.success ? 'ok' : 'error');
    });
  }

  function chooseWorkspace() {
    withBusy('workspace-button', 'workspace-message', 'Choose a folder in the dialog…', function () {
      return QueltoLib.request('dirSelect', 'dirSelected', {}, 0);
    }).then(function (answer) {
      if (!answer.dir) { say('workspace-message', 'No folder chosen.', 'error'); return; }
      core().userPrepareWorkspace({ dir: answer.dir });
      core().userWorkspace = answer.dir;
      $('workspace').textContent = core().userWorkspace;
      say('workspace-message', 'Workspace set.', 'ok');
    });
  }

  function applyProxy() {
    var mode = selectedProxy();
    if (mode === 'auto') {
      withBusy('proxy-button', 'proxy-message', 'Asking the system for its proxy…', function () {
        var done = QueltoLib.call('setAutoProxy', 'systemProxyChecked', undefined, ANSWER_TIMEOUT);
        return done;
      }).then(function (type) {
        say('proxy-message', type === -1 ? 'The system names no proxy; connecting directly.' : 'Using the system proxy.', 'ok');
      });
    } else if (mode === 'manual') {
      var ctx = { host: $('proxy-host').value, port: $('proxy-port').value, user: $('proxy-user').value,
                  password: $('proxy-password').value };
      if (!ctx.host || !ctx.port) { say('proxy-message', 'Enter the proxy host and port.', 'error'); return; }
      if (ctx.user && !ctx.password) { say('proxy-message', 'A proxy user needs a password.', 'error'); return; }
      var ok = core().setManualProxy(ctx);
      say('proxy-message', ok ? 'Using proxy ' + ctx.host + ':' + ctx.port + '.'
                              : 'The proxy setting could not be stored; it applies until Quelto is closed.', ok ? 'ok' : 'error');
    } else if (mode === 'noproxy') {
      var stored = core().setNoProxy();
      say('proxy-message', stored ? 'Connecting directly, without a proxy.'
                                  : 'Connecting directly; the setting could not be stored.', stored ? 'ok' : 'error');
    } else {
      say('proxy-message', 'Choose a proxy mode.', 'error');
    }
  }

  function openService() {
    var rootUrl = $('service-url').value.trim();
    var token = $('service-token').value;
    if (!/^https?:\/\//.test(rootUrl)) { say('service-message', 'Enter the service address, starting with https://.', 'error'); return; }
    if (!token) { say('service-message', 'Enter your access token.', 'error'); return; }
    say('service-message', 'Opening the service…', 'busy');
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
    if (!core() || !window.QueltoLib) {
      say('login-message', 'This page must be opened inside Quelto.', 'error');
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
