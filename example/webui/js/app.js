// The device pages' own behaviour: the current menu entry, the event log that
// opens and closes, and the setup form's checks before the device gets it.
(function () {
  'use strict';

  function markCurrentPage() {
    var page = document.body.getAttribute('data-page');
    var links = document.querySelectorAll('.menu a');
    for (var i = 0; i < links.length; i++) {
      if (links[i].getAttribute('href') === page) {
        links[i].className = 'current';
      }
    }
  }

  function setUpLogToggle() {
    var button = document.getElementById('toggle-log');
    if (!button) {
      return;
    }
    var log = document.getElementById(button.getAttribute('data-target'));
    button.addEventListener('click', function () {
      log.hidden = !log.hidden;
      button.textContent = log.hidden ? 'Show details' : 'Hide details';
    });
  }

  function isAddress(text) {
    var parts = text.split('.');
    if (parts.length !== 4) {
      return false;
    }
    for (var i = 0; i < parts.length; i++) {
      if (!/^[0-9]{1,3}$/.test(parts[i]) || Number(parts[i]) > 255) {
        return false;
      }
    }
    return true;
  }

  function setUpSetupForm() {
    var form = document.getElementById('setup');
    if (!form) {
      return;
    }
    var mode = document.getElementById('mode');
    var fields = document.getElementById('static-fields');
    var error = document.getElementById('form-error');
    mode.addEventListener('change', function () {
      fields.disabled = mode.value !== 'static';
    });
    form.addEventListener('submit', function (event) {
      if (mode.value !== 'static') {
        return;
      }
      var names = ['ip', 'mask', 'gw'];
      for (var i = 0; i < names.length; i++) {
        if (!isAddress(form.elements[names[i]].value)) {
          error.textContent = 'Not an IPv4 address: ' + form.elements[names[i]].value;
          error.hidden = false;
          event.preventDefault();
          return;
        }
      }
    });
  }

  markCurrentPage();
  setUpLogToggle();
  setUpSetupForm();
})();
