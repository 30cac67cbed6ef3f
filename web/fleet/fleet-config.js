// Where the page finds the machines. The page is served by the broker's own
// websockets listener, so by default it talks MQTT back to where it came from
// (wss: when the page came over https:). A plant may set these here, or in the
// page's address: index.html?prefix=plant&broker=wss://broker.plant:8081
window.GleanixFleetConfig = {
  broker: '',          // '' = the page's own host and port; else ws://HOST:PORT or wss://HOST:PORT
  prefix: 'gleanix',   // the machines publish below PREFIX/<machine id>/...
  user: '',            // set when the broker wants a user; the page asks for the password
  keepaliveS: 10,      // a frozen broker shows as lost within 1.5 x this
};
